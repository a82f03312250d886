// Launch stages for the benchmarks: the runtime's module compile as it
// starts and ends, logged through stage(name).
export function traceCompile(wasm, stage) {
  for (const name of ["instantiateStreaming", "compileStreaming", "instantiate", "compile"]) {
    const original = wasm[name];
    if (typeof original !== "function") continue;
    wasm[name] = function (...args) {
      stage("runtime compile " + name);
      return original.apply(this, args).then((result) => {
        stage("runtime compiled");
        return result;
      });
    };
  }
}
