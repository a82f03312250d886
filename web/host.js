// The player's host page: one runtime player filling the page, driven from
// C++ through window.vantaroHost, reporting back over the web channel.
//
// readyState reported to C++ (per movie generation):
//   0  no movie (unloaded, or the address named none)
//   1  loading: the player for the movie was created and the movie requested
//   2  the movie's file has arrived (or its fetch failed)
//   3  the movie's header is read (the runtime's "loadedmetadata")
//   4  the first frame is on screen (two animation frames after the
//      runtime first drew after 3)
"use strict";

(function () {
  const SCHEME = "vantaro:";

  // ---- fetch() over XMLHttpRequest for our scheme --------------------------
  // The web engine's custom schemes do not support fetch(); the runtime
  // fetches its WebAssembly module, the movie and everything the movie loads.
  const nativeFetch = window.fetch.bind(window);

  function parseHeaders(raw) {
    const headers = new Headers();
    for (const line of raw.trim().split(/[\r\n]+/)) {
      const colon = line.indexOf(":");
      if (colon <= 0) continue;
      try {
        headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
      } catch (e) {
        // a header the Headers class refuses is of no use to the runtime
      }
    }
    return headers;
  }

  // The movie file being fetched for a load: its arrival (or failure) is
  // reported, so that the player can tell a slow start from a movie that
  // will never draw.
  let movieFetch = null;
  function movieArrived(href) {
    if (movieFetch && href === movieFetch.href) {
      report(movieFetch.gen, 2);
      const veilOfLoad = veil;
      setTimeout(() => {
        if (veil === veilOfLoad) liftVeil();
      }, FIRST_PICTURE_LIMIT_MS);
      movieFetch = null;
    }
  }

  // One request over XMLHttpRequest; resolves with the finished request.
  function sendXhr(method, href, headers, body, signal) {
    return new Promise((resolve, reject) => {
      if (signal && signal.aborted) {
        reject(new DOMException("The operation was aborted.", "AbortError"));
        return;
      }
      const xhr = new XMLHttpRequest();
      xhr.open(method, href, true);
      xhr.responseType = "arraybuffer";
      if (headers) {
        headers.forEach((value, name) => {
          try {
            xhr.setRequestHeader(name, value);
          } catch (e) {
            // forbidden header names are dropped, as fetch() would
          }
        });
      }
      xhr.onload = () => {
        stage("fetched " + href.replace(/^.*\/(ruffle|movie|font)\//, "$1/"));
        movieArrived(href);
        resolve(xhr);
      };
      xhr.onerror = () => {
        movieArrived(href);
        reject(new TypeError("Failed to fetch"));
      };
      xhr.ontimeout = xhr.onerror;
      xhr.onabort = () => reject(new DOMException("The operation was aborted.", "AbortError"));
      if (signal) signal.addEventListener("abort", () => xhr.abort(), { once: true });
      xhr.send(body);
    });
  }

  function schemeFetch(input, init) {
    init = init || {};
    const request = input instanceof Request ? input : null;
    const href = new URL(request ? request.url : String(input), document.baseURI).href;
    const method = String(init.method || (request && request.method) || "GET").toUpperCase();
    const headers = new Headers(init.headers || (request ? request.headers : undefined));
    const signal = init.signal || (request && request.signal) || null;
    const bodyPromise =
      init.body !== undefined && init.body !== null
        ? Promise.resolve(init.body)
        : request && method !== "GET" && method !== "HEAD"
          ? request.arrayBuffer()
          : Promise.resolve(null);

    return bodyPromise
      .then((body) => sendXhr(method, href, headers, body, signal))
      .then((xhr) => {
        const status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
        const nullBody = method === "HEAD" || status === 204 || status === 304;
        const response = new Response(nullBody ? null : xhr.response, {
          status: status,
          statusText: xhr.statusText || "",
          headers: parseHeaders(xhr.getAllResponseHeaders()),
        });
        Object.defineProperty(response, "url", { value: xhr.responseURL || href });
        return response;
      });
  }

  // The movie's font files, fetched as soon as the movie is known: they
  // arrive while the runtime's module compiles, which is when the runtime
  // would start fetching them one after the other. Each is handed out once.
  let prefetched = new Map();

  // A whole file as the buffer the request filled, without a copy.
  function readWhole(href) {
    return sendXhr("GET", href, null, null, null).then((xhr) => {
      if (xhr.status !== 200) throw new TypeError("Failed to fetch");
      return xhr.response;
    });
  }

  // The fonts wait for the runtime's module to have arrived: fetched beside
  // it they share the scheme's transfer with it and put its compile off;
  // after it they arrive while it compiles. A module that never comes holds
  // them up for a bounded time only.
  const MODULE_WAIT_LIMIT_MS = 3000;
  let moduleArrived;
  const moduleHere = new Promise((resolve) => (moduleArrived = resolve));
  for (const name of ["instantiateStreaming", "compileStreaming", "instantiate", "compile"]) {
    const original = WebAssembly[name];
    if (typeof original !== "function") continue;
    WebAssembly[name] = function (...args) {
      moduleArrived();
      return original.apply(this, args);
    };
  }
  const afterModule = Promise.race([moduleHere, new Promise((resolve) => setTimeout(resolve, MODULE_WAIT_LIMIT_MS))]);

  function prefetchFonts(sources) {
    const ahead = new Map();
    for (const source of sources || []) {
      const href = new URL(source, document.baseURI).href;
      let body = prefetched.get(href);
      if (!body) {
        body = afterModule.then(() => readWhole(href));
        body.catch(() => {});
      }
      ahead.set(href, body);
    }
    prefetched = ahead; // those of a movie no longer wanted are let go
  }

  // A response whose body is the fetched buffer itself: the engine's own
  // arrayBuffer() would copy tens of megabytes in small steps, on the
  // thread the runtime is being set up on.
  function handOver(body) {
    const response = new Response(null, { status: 200 });
    let taken = false;
    Object.defineProperty(response, "arrayBuffer", {
      value: () => {
        if (taken) return Promise.reject(new TypeError("Body has already been consumed."));
        taken = true;
        return Promise.resolve(body);
      },
    });
    return response;
  }

  window.fetch = function (input, init) {
    let href;
    try {
      href = new URL(input instanceof Request ? input.url : String(input), document.baseURI);
    } catch (e) {
      return nativeFetch(input, init);
    }
    const ahead = prefetched.get(href.href);
    if (ahead) {
      prefetched.delete(href.href);
      return ahead.then(handOver);
    }
    return href.protocol === SCHEME ? schemeFetch(input, init) : nativeFetch(input, init);
  };

  // ---- the bridge to C++ ---------------------------------------------------
  let bridge = null;
  const outbox = [];

  function send(method, args) {
    if (bridge) bridge[method].apply(bridge, args);
    else outbox.push([method, args]);
  }

  // ---- the movie's commands and calls -------------------------------------
  // fscommand calls and ExternalInterface requests go to C++ in batches, one
  // batch at a time: the next leaves when C++ has taken the last one
  // (vantaroHost.taken). Meanwhile they wait here within the player's bounds
  // (settings.bounds); what exceeds them is dropped and counted, and the
  // count goes with the next batch for C++ to report.
  const bounds = Object.assign(
    { commandChars: 65536, callChars: 1048576, queued: 1024, queuedChars: 4194304 },
    (window.vantaroSettings || {}).bounds,
  );
  const movieMessages = {
    waiting: [],
    chars: 0,
    dropped: 0,
    sent: 0, // sequence number of the batch in flight, 0 when none is
    sequence: 0,
    push(kind, first, second) {
      const size = first.length + second.length;
      if (
        size > (kind === "e" ? bounds.callChars : bounds.commandChars) ||
        this.waiting.length >= bounds.queued ||
        this.chars + size > bounds.queuedChars
      ) {
        this.drop();
        return;
      }
      this.waiting.push([kind, first, second]);
      this.chars += size;
      this.flush();
    },
    drop() {
      this.dropped++;
      this.flush();
    },
    flush() {
      if (this.sent || !bridge || (!this.waiting.length && !this.dropped)) return;
      const batch = this.waiting;
      const dropped = this.dropped;
      this.waiting = [];
      this.chars = 0;
      this.dropped = 0;
      this.sent = ++this.sequence;
      bridge.movieMessages(batch, this.sent, dropped);
    },
    taken(sequence) {
      if (sequence !== this.sent) return;
      this.sent = 0;
      this.flush();
    },
  };

  // ---- ExternalInterface calls ---------------------------------------------
  // The runtime calls a page function by building
  //   new Function("return (" + name + ")(...arguments);")
  // which would evaluate the movie's function name as script. That exact
  // construction is answered with a function that hands the call to C++ as
  // the ExternalInterface request XML; the name is never evaluated, and the
  // movie gets no value back.
  const XML_INVALID =
    /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  const XML_ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

  function xmlText(s) {
    return String(s).replace(XML_INVALID, "\uFFFD").replace(/[&<>"']/g, (c) => XML_ESCAPES[c]);
  }

  // The request is built within a budget of characters (the bound the
  // player sets for a call): a longer one is dropped as soon as that shows,
  // before any oversized string is copied or escaped.
  const TOO_LARGE = {};

  function spend(budget, text) {
    budget.left -= text.length;
    if (budget.left < 0) throw TOO_LARGE;
    return text;
  }

  function encodeValue(v, depth, budget) {
    if (v === undefined) return spend(budget, "<undefined/>");
    if (v === null) return spend(budget, "<null/>");
    if (v === true) return spend(budget, "<true/>");
    if (v === false) return spend(budget, "<false/>");
    if (typeof v === "number") return spend(budget, "<number>" + String(v) + "</number>");
    if (typeof v === "string") {
      // Escaping never shortens a text: one longer than what is left can go now.
      if (v.length > budget.left) throw TOO_LARGE;
      return spend(budget, "<string>" + xmlText(v) + "</string>");
    }
    if (typeof v !== "object" || depth > 64) return spend(budget, "<null/>");
    const parts = [];
    if (Array.isArray(v)) {
      if (v.length > budget.left) throw TOO_LARGE;
      for (let i = 0; i < v.length; i++)
        parts.push(spend(budget, '<property id="' + i + '">') + encodeValue(v[i], depth + 1, budget) + spend(budget, "</property>"));
      return spend(budget, "<array>") + parts.join("") + spend(budget, "</array>");
    }
    const keys = Object.keys(v);
    if (keys.length > budget.left) throw TOO_LARGE;
    for (const key of keys) {
      if (key.length > budget.left) throw TOO_LARGE;
      parts.push(spend(budget, '<property id="' + xmlText(key) + '">') + encodeValue(v[key], depth + 1, budget) + spend(budget, "</property>"));
    }
    return spend(budget, "<object>") + parts.join("") + spend(budget, "</object>");
  }

  // The request XML, or null when it would be longer than the bound.
  function invokeXml(name, args) {
    const budget = { left: bounds.callChars };
    try {
      if (name.length > budget.left) throw TOO_LARGE;
      let xml = spend(budget, '<invoke name="' + xmlText(name) + '" returntype="xml"><arguments>');
      for (const a of args) xml += encodeValue(a, 0, budget);
      return xml + spend(budget, "</arguments></invoke>");
    } catch (e) {
      if (e === TOO_LARGE) return null;
      throw e;
    }
  }

  const EXTERNAL_CALL = /^return \(([\s\S]*)\)\(\.\.\.arguments\);$/;

  function externalCall(args) {
    if (args.length !== 1 || typeof args[0] !== "string") return null;
    const match = EXTERNAL_CALL.exec(args[0]);
    if (!match) return null;
    const name = match[1];
    return function () {
      const xml = invokeXml(name, Array.from(arguments));
      if (xml === null) movieMessages.drop();
      else movieMessages.push("e", xml, "");
      return undefined;
    };
  }

  const NativeFunction = window.Function;
  const FunctionGuard = new Proxy(NativeFunction, {
    construct(target, args, newTarget) {
      return externalCall(args) || Reflect.construct(target, args, newTarget === FunctionGuard ? target : newTarget);
    },
    apply(target, thisArg, args) {
      return externalCall(args) || Reflect.apply(target, thisArg, args);
    },
  });
  Object.defineProperty(window, "Function", { value: FunctionGuard, writable: false, configurable: false });

  // ---- the runtime's settings ----------------------------------------------
  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    autoplay: "on",
    splashScreen: false,
    unmuteOverlay: "hidden",
    contextMenu: "off",
    letterbox: "off",
    wmode: "direct",
    allowFullscreen: false,
    allowScriptAccess: true,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    openUrlMode: "allow",
    logLevel: "warn",
    polyfills: false,
    backgroundColor: null,
  };

  // ---- renderer, fonts, first look ------------------------------------------
  // settings.js (from the player) names the renderer asked for. The device
  // fonts (collections of installed faces under the names movies use) come
  // with each movie: only those its movies ask for.
  const settings = Object.assign({ renderer: "auto", trace: false }, window.vantaroSettings);

  // Launch stages for the benchmarks, stamped by the player (only when asked for).
  function stage(name) {
    if (settings.trace) console.log("[trace] " + name);
  }
  if (settings.trace) {
    for (const name of ["instantiateStreaming", "compileStreaming", "instantiate", "compile"]) {
      const original = WebAssembly[name];
      if (typeof original !== "function") continue;
      WebAssembly[name] = function (...args) {
        stage("runtime compile " + name);
        return original.apply(this, args).then((result) => {
          stage("runtime compiled");
          return result;
        });
      };
    }
  }

  function chooseRenderer() {
    if (settings.renderer === "canvas" || (settings.renderer === "auto" && !webglAvailable()))
      window.RufflePlayer.config.preferredRenderer = "canvas";
  }

  // The page and the letterbox take the stage's colour once it is known;
  // until then they stay black, never white.
  function takeStageColour(el) {
    let colour = null;
    try {
      colour = el.ruffle().metadata.backgroundColor;
    } catch (e) {
      colour = null;
    }
    if (typeof colour !== "string" || !/^#[0-9a-fA-F]{6}$/.test(colour)) return;
    document.documentElement.style.background = colour;
    document.body.style.background = colour;
    el.style.background = colour;
  }

  // On a software renderer the runtime opens its advice about hardware
  // acceleration at the first mouse-over, once; hidden, it still keeps the
  // runtime's own menu away. It is let open here and closed at once.
  function dismissAccelerationAdvice(el) {
    const root = el.shadowRoot;
    const container = root && root.getElementById("container");
    if (!container) return;
    container.dispatchEvent(new MouseEvent("mouseover"));
    const modal = root.getElementById("hardware-acceleration-modal");
    if (modal) modal.classList.add("hidden");
  }

  function clearStageColour() {
    document.documentElement.style.background = "";
    document.body.style.background = "";
  }

  // Without WebGL (no GPU) the runtime would try and fail to get a WebGL
  // context for every movie before drawing on a plain canvas.
  function webglAvailable() {
    try {
      const canvas = document.createElement("canvas");
      return !!(canvas.getContext("webgl2") || canvas.getContext("webgl"));
    } catch (e) {
      return false;
    }
  }

  // Runtime screens that have no place in a presentation: its play button
  // while stopped and its advice about hardware acceleration.
  const HIDDEN_PARTS = "#play-button, #hardware-acceleration-modal, #unmute-overlay { display: none !important; }";

  function newPlayer(className) {
    const el = window.RufflePlayer.newest().createPlayer();
    el.className = className;
    document.body.appendChild(el);
    if (el.shadowRoot) {
      const style = document.createElement("style");
      style.textContent = HIDDEN_PARTS;
      el.shadowRoot.appendChild(style);
    }
    return el;
  }

  // The WebAssembly module is downloaded and compiled once per page; a
  // throw-away player with an empty movie does it while nothing is shown yet
  // (on the canvas renderer: a WebGL context would cost it a few hundred
  // milliseconds that the movie's player then waits for).
  const EMPTY_SWF = new Uint8Array([
    0x46, 0x57, 0x53, 0x0a, 0x11, 0x00, 0x00, 0x00, // "FWS", version 10, 17 bytes
    0x00, // empty frame rectangle
    0x00, 0x18, 0x01, 0x00, // 24 fps, 1 frame
    0x40, 0x00, // ShowFrame
    0x00, 0x00, // End
  ]);

  let warm = false;

  function warmUp() {
    const el = newPlayer("warmup");
    el.ruffle()
      .load({ data: EMPTY_SWF.buffer, swfFileName: "empty.swf", autoplay: "off", preferredRenderer: "canvas" })
      .catch(() => {})
      .finally(() => {
        el.remove();
        warm = true;
      });
  }

  // ---- the movie -----------------------------------------------------------
  let desired = { gen: 0, url: null, options: {} };
  let shownGen = 0;
  let shown = null;
  let wantPlaying = true;
  let busy = false;

  function report(gen, state) {
    send("readyState", [gen, state]);
  }

  // The engine presents a newly shown canvas blank (white) until its first
  // picture has been composed, some frames after the runtime drew it. A veil
  // in the page's colour hides the runtime's element from the start of a
  // load until it has drawn after its movie arrived, and a few frames more.
  let draws = 0;
  for (const api of [window.WebGLRenderingContext, window.WebGL2RenderingContext, window.CanvasRenderingContext2D]) {
    if (!api) continue;
    for (const name of Object.getOwnPropertyNames(api.prototype)) {
      if (!/^(drawArrays|drawElements|drawImage|clear|fill|putImageData)/.test(name)) continue;
      const original = Object.getOwnPropertyDescriptor(api.prototype, name).value;
      if (typeof original !== "function") continue;
      api.prototype[name] = function (...args) {
        draws++;
        return original.apply(this, args);
      };
    }
  }

  const FIRST_PICTURE_LIMIT_MS = 5000;
  let veil = null;
  function putVeil() {
    if (veil) return;
    veil = document.createElement("div");
    veil.id = "veil";
    document.body.appendChild(veil);
  }
  function liftVeil() {
    if (veil) veil.remove();
    veil = null;
  }

  // Calls done once the runtime has drawn after now, or after the time limit
  // (a movie that never draws shows the runtime's error screen).
  function afterNextPicture(limitMs, done) {
    const since = draws;
    const until = performance.now() + limitMs;
    const poll = () => {
      if (draws > since || performance.now() > until) done();
      else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  }

  function afterFrames(n, done) {
    if (n <= 0) done();
    else requestAnimationFrame(() => afterFrames(n - 1, done));
  }

  function watch(el, gen) {
    el.ruffle().addFSCommandHandler((command, args) => {
      if (el !== shown) return;
      // Lengths first: an oversized text is not copied.
      if (typeof command !== "string" || typeof args !== "string") {
        command = String(command).slice(0, bounds.commandChars + 1);
        args = String(args).slice(0, bounds.commandChars + 1);
      }
      movieMessages.push("c", command, args);
    });
    el.addEventListener("loadedmetadata", () => {
      if (el !== shown) return;
      stage("movie fetched");
      takeStageColour(el);
      report(gen, 3);
      afterNextPicture(FIRST_PICTURE_LIMIT_MS, () =>
        afterFrames(2, () => {
          if (el !== shown) return;
          liftVeil();
          report(gen, 4);
        }),
      );
    });
  }

  // Brings the page to the latest wanted movie; wishes that arrive while a
  // load is under way are merged, so only the last address is loaded.
  async function reconcile() {
    if (busy) return;
    busy = true;
    try {
      while (shownGen !== desired.gen) {
        const target = desired;
        if (shown) {
          shown.remove(); // ends its runtime instance
          shown = null;
          clearStageColour();
        }
        shownGen = target.gen;
        if (!target.url) {
          report(target.gen, 0);
          continue;
        }
        putVeil();
        const el = newPlayer("shown");
        shown = el;
        watch(el, target.gen);
        report(target.gen, 1);
        movieFetch = { gen: target.gen, href: new URL(target.url, document.baseURI).href };
        try {
          // Relative addresses of the movie resolve against its own folder,
          // as for a movie opened from a file, not against this page.
          const base = new URL(".", target.url).href;
          await el.ruffle().load(Object.assign({ url: target.url, base: base }, target.options));
        } catch (e) {
          // the runtime shows its own error screen
          if (el === shown) liftVeil();
        }
        if (el === shown) dismissAccelerationAdvice(el);
        if (el === shown && !wantPlaying) el.ruffle().suspend();
      }
    } finally {
      busy = false;
    }
  }

  window.vantaroHost = {
    load(gen, url, options) {
      desired = { gen: gen, url: url, options: options || {} };
      prefetchFonts(desired.options.fontSources);
      wantPlaying = true;
      reconcile();
    },
    unload(gen) {
      desired = { gen: gen, url: null, options: {} };
      reconcile();
    },
    // Before the runtime instance exists these do nothing; reconcile()
    // applies wantPlaying once the load is under way.
    stop() {
      wantPlaying = false;
      if (shown) shown.ruffle().suspend();
    },
    play() {
      wantPlaying = true;
      if (shown) shown.ruffle().resume();
    },
    taken(sequence) {
      movieMessages.taken(sequence);
    },
    // For tests: what the page shows.
    state() {
      return {
        gen: shownGen,
        players: document.querySelectorAll("ruffle-player.shown").length,
        playing: !!(shown && shown.ruffle().isPlaying),
        title: document.title,
        contextMenus: contextMenus,
        warm: warm,
      };
    },
  };

  let contextMenus = 0;
  document.addEventListener("contextmenu", () => contextMenus++, true);

  document.addEventListener("DOMContentLoaded", () => {
    stage("host page loaded");
    chooseRenderer();
    warmUp();
    new QWebChannel(qt.webChannelTransport, (channel) => {
      bridge = channel.objects.host;
      for (const [method, args] of outbox.splice(0)) bridge[method].apply(bridge, args);
      bridge.pageReady();
      movieMessages.flush();
    });
  });
})();
