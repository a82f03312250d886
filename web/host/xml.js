// The ExternalInterface request XML that C++ reads, built within a budget
// of characters.

const XML_INVALID =
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
const XML_ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

// Text as XML character data: markup escaped, characters XML cannot hold
// (lone surrogates, most controls) replaced.
export function xmlText(s) {
  return String(s).replace(XML_INVALID, "\uFFFD").replace(/[&<>"']/g, (c) => XML_ESCAPES[c]);
}

// A request longer than the budget is dropped as soon as that shows,
// before any oversized string is copied or escaped.
const TOO_LARGE = {};

function spend(budget, text) {
  budget.left -= text.length;
  if (budget.left < 0) throw TOO_LARGE;
  return text;
}

const MAX_DEPTH = 64;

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
  if (typeof v !== "object" || depth > MAX_DEPTH) return spend(budget, "<null/>");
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

// The request XML for a call of `name` with `args`, or null when it would
// be longer than `limitChars`.
export function invokeXml(name, args, limitChars) {
  const budget = { left: limitChars };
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

// The runtime calls a page function by building
//   new Function("return (" + name + ")(...arguments);")
// The function name of exactly that construction, or null for any other.
const EXTERNAL_CALL = /^return \(([\s\S]*)\)\(\.\.\.arguments\);$/;

export function externalCallName(args) {
  if (args.length !== 1 || typeof args[0] !== "string") return null;
  const match = EXTERNAL_CALL.exec(args[0]);
  return match ? match[1] : null;
}
