// ExternalInterface calls. The runtime calls a page function by building
//   new Function("return (" + name + ")(...arguments);")
// which would evaluate the movie's function name as script. That exact
// construction is answered with a function that hands the call on as
// call(name, args); the name is never evaluated, and the movie gets no
// value back. Any other use of Function is left as it is.
import { externalCallName } from "./xml.js";

export function guardFunction(win, call) {
  const answer = (args) => {
    const name = externalCallName(args);
    if (name === null) return null;
    return function () {
      call(name, Array.from(arguments));
      return undefined;
    };
  };
  const NativeFunction = win.Function;
  const FunctionGuard = new Proxy(NativeFunction, {
    construct(target, args, newTarget) {
      return answer(args) || Reflect.construct(target, args, newTarget === FunctionGuard ? target : newTarget);
    },
    apply(target, thisArg, args) {
      return answer(args) || Reflect.apply(target, thisArg, args);
    },
  });
  Object.defineProperty(win, "Function", { value: FunctionGuard, writable: false, configurable: false });
}
