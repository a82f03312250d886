// fetch() for the player's scheme, and the movie's fonts fetched ahead.
// The web engine's custom schemes do not support fetch(); the runtime
// fetches its WebAssembly module, the movie and everything the movie loads.

export function parseHeaders(raw) {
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

// A response over a whole fetched buffer, read once either way: its
// arrayBuffer() is the buffer itself, and its body stream gives it as one
// piece. The engine would copy the buffer for arrayBuffer(), and cut it
// into 64 KB pieces for the stream, which the runtime's loader passes on
// one by one (with its progress) on the page's thread: tens of megabytes
// in small steps while the runtime is being set up.
export function wholeResponse(buffer, init) {
  let taken = false;
  const take = () => {
    if (taken) throw new TypeError("Body has already been consumed.");
    taken = true;
    return buffer;
  };
  const body =
    buffer === null
      ? null
      : new ReadableStream(
          {
            pull(controller) {
              controller.enqueue(new Uint8Array(take()));
              controller.close();
            },
          },
          { highWaterMark: 0 }, // nothing is taken before it is read
        );
  const response = new Response(body, init);
  if (buffer !== null)
    Object.defineProperty(response, "arrayBuffer", {
      value: () => {
        try {
          return Promise.resolve(take());
        } catch (e) {
          return Promise.reject(e);
        }
      },
    });
  return response;
}

export function handOver(body) {
  return wholeResponse(body, { status: 200 });
}

// The movie's font files, fetched as soon as the movie is known, once
// `ready` has settled. Each is handed out once; those of a movie no longer
// wanted are let go, those still wanted are not fetched again.
export class FontPrefetch {
  constructor(read, ready) {
    this.read = read; // href -> Promise of the whole file
    this.ready = ready;
    this.ahead = new Map();
  }

  want(sources, base) {
    const ahead = new Map();
    for (const source of sources || []) {
      const href = new URL(source, base).href;
      let entry = this.ahead.get(href);
      if (!entry) {
        entry = { letGo: false };
        // Not read at all if let go while waiting: the movie changed.
        entry.body = this.ready.then(() =>
          entry.letGo ? Promise.reject(new TypeError("Font no longer wanted")) : this.read(href),
        );
        entry.body.catch(() => {}); // a font never asked for fails quietly
      }
      ahead.set(href, entry);
    }
    for (const [href, entry] of this.ahead) if (!ahead.has(href)) entry.letGo = true;
    this.ahead = ahead;
  }

  // The body fetched ahead for href, or undefined.
  take(href) {
    const entry = this.ahead.get(href);
    if (!entry) return undefined;
    this.ahead.delete(href);
    return entry.body;
  }
}

// A promise settled when the runtime hands a WebAssembly module to be
// compiled, or after limitMs: fonts fetched beside the module share the
// scheme's transfer with it and put its compile off; after it they arrive
// while it compiles.
export function moduleArrival(wasm, limitMs, setTimer) {
  let arrived;
  const here = new Promise((resolve) => (arrived = resolve));
  for (const name of ["instantiateStreaming", "compileStreaming", "instantiate", "compile"]) {
    const original = wasm[name];
    if (typeof original !== "function") continue;
    wasm[name] = function (...args) {
      arrived();
      return original.apply(this, args);
    };
  }
  return Promise.race([here, new Promise((resolve) => setTimer(resolve, limitMs))]);
}

// One request over XMLHttpRequest; resolves with the finished request.
function sendXhr(win, method, href, headers, body, signal, onDone) {
  return new Promise((resolve, reject) => {
    if (signal && signal.aborted) {
      reject(new DOMException("The operation was aborted.", "AbortError"));
      return;
    }
    const xhr = new win.XMLHttpRequest();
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
      onDone(href, true);
      resolve(xhr);
    };
    xhr.onerror = () => {
      onDone(href, false);
      reject(new TypeError("Failed to fetch"));
    };
    xhr.ontimeout = xhr.onerror;
    xhr.onabort = () => reject(new DOMException("The operation was aborted.", "AbortError"));
    if (signal) signal.addEventListener("abort", () => xhr.abort(), { once: true });
    xhr.send(body);
  });
}

// Replaces win.fetch: addresses of `scheme` go over XMLHttpRequest, fonts
// fetched ahead are handed over, the rest goes to the engine's own fetch.
// onDone(href, ok) is called for every request of the scheme that ends.
// Returns readWhole(href), a whole file of the scheme as its buffer.
export function installSchemeFetch(win, scheme, prefetch, onDone) {
  const nativeFetch = win.fetch.bind(win);
  const base = () => win.document.baseURI;

  function schemeFetch(input, init) {
    init = init || {};
    const request = input instanceof Request ? input : null;
    const href = new URL(request ? request.url : String(input), base()).href;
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
      .then((body) => sendXhr(win, method, href, headers, body, signal, onDone))
      .then((xhr) => {
        const status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
        const nullBody = method === "HEAD" || status === 204 || status === 304;
        const response = wholeResponse(nullBody ? null : xhr.response, {
          status: status,
          statusText: xhr.statusText || "",
          headers: parseHeaders(xhr.getAllResponseHeaders()),
        });
        Object.defineProperty(response, "url", { value: xhr.responseURL || href });
        return response;
      });
  }

  win.fetch = function (input, init) {
    let href;
    try {
      href = new URL(input instanceof Request ? input.url : String(input), base());
    } catch (e) {
      return nativeFetch(input, init);
    }
    const ahead = prefetch && prefetch.take(href.href);
    if (ahead) return ahead.then(handOver);
    return href.protocol === scheme ? schemeFetch(input, init) : nativeFetch(input, init);
  };

  // A whole file as the buffer the request filled, without a copy.
  return (href) =>
    sendXhr(win, "GET", href, null, null, null, onDone).then((xhr) => {
      if (xhr.status !== 200) throw new TypeError("Failed to fetch");
      return xhr.response;
    });
}
