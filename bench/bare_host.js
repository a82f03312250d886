// The bare host's page: the runtime's documented JavaScript API, nothing
// else. With ?trace in the address it logs when each launch stage is
// reached ("[trace] STAGE" on the console, stamped by the host).
"use strict";

const params = new URLSearchParams(location.search);
const trace = params.has("trace");
function stage(name) {
  if (trace) console.log("[trace] " + name);
}

if (trace) {
  // Logging only: the runtime's module compilation as it resolves.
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

window.RufflePlayer = window.RufflePlayer || {};
// The host gives the page sound without a click; the runtime plays at once.
window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off" };

window.addEventListener("DOMContentLoaded", () => {
  stage("host page loaded");
  const ruffle = window.RufflePlayer.newest();
  const player = ruffle.createPlayer();
  document.getElementById("container").appendChild(player);
  player.addEventListener("loadedmetadata", () => stage("movie fetched"));
  player.ruffle().load(params.get("movie"));
});
