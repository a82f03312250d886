// The bare host's page: the runtime's documented JavaScript API, nothing
// else. With ?trace in the address it logs when each launch stage is
// reached ("[trace] STAGE" on the console, stamped by the host).
import { traceCompile } from "./host/trace.js";

const params = new URLSearchParams(location.search);
const trace = params.has("trace");
function stage(name) {
  if (trace) console.log("[trace] " + name);
}

// Logging only: the runtime's module compilation as it resolves (the
// player's own piece, served beside this page).
if (trace) traceCompile(WebAssembly, stage);

window.RufflePlayer = window.RufflePlayer || {};
// The host gives the page sound without a click; the runtime plays at once.
window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off" };
// The same job as the player's: WebGL, and the device fonts as font files
// with the families taken for generic names ("sans=Family").
if (params.has("renderer")) window.RufflePlayer.config.preferredRenderer = params.get("renderer");
if (params.has("font")) window.RufflePlayer.config.fontSources = params.getAll("font");
if (params.has("default")) {
  const defaults = {};
  for (const d of params.getAll("default")) {
    const at = d.indexOf("=");
    (defaults[d.slice(0, at)] = defaults[d.slice(0, at)] || []).push(d.slice(at + 1));
  }
  window.RufflePlayer.config.defaultFonts = defaults;
}

window.addEventListener("DOMContentLoaded", () => {
  stage("host page loaded");
  const ruffle = window.RufflePlayer.newest();
  const player = ruffle.createPlayer();
  document.getElementById("container").appendChild(player);
  player.addEventListener("loadedmetadata", () => stage("movie fetched"));
  player.ruffle().load(params.get("movie"));
});
