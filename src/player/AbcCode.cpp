#include "player/AbcCode.h"

#include "player/MovieEffects.h"

#include <cstdint>
#include <map>
#include <set>

namespace vantaro {

const std::vector<std::string>& TextClassNames() {
  static const std::vector<std::string> names{"TextField", "TextLine", "TextBlock"};
  return names;
}

namespace {

struct EBadAbc {};

// Little-endian reads over the block; any read past its end is a bad block.
class TAbcReader {
 public:
  explicit TAbcReader(std::string_view bytes) : FBytes(bytes) {}

  uint8_t U8() {
    if (FAt >= FBytes.size()) throw EBadAbc{};
    return static_cast<uint8_t>(FBytes[FAt++]);
  }
  // Variable-length: 7 bits a byte, at most 5 bytes (u30, u32 and s32 alike).
  uint32_t U30() {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const uint8_t b = U8();
      value |= uint32_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return value;
    }
    return value;
  }
  void Skip(size_t n) {
    if (n > FBytes.size() - FAt) throw EBadAbc{};
    FAt += n;
  }
  std::string_view Bytes(size_t n) {
    const size_t from = FAt;
    Skip(n);
    return FBytes.substr(from, n);
  }
  bool AtEnd() const { return FAt >= FBytes.size(); }
  size_t Left() const { return FBytes.size() - FAt; }

 private:
  std::string_view FBytes;
  size_t FAt = 0;
};

// A table's entries: its count counts the implicit entry 0 too.
uint32_t Entries(TAbcReader& r) {
  const uint32_t n = r.U30();
  return n == 0 ? 0 : n - 1;
}

struct TAbc {
  std::vector<std::string_view> Strings{""};
  // Each multiname's names: its own, and those of a type's parameters.
  std::vector<std::vector<uint32_t>> MultinameStrings{{}};
  std::vector<std::string_view> MethodCode;  // by method; empty without a body
  std::vector<uint32_t> Roots;                // initialisers
  std::multimap<std::string_view, uint32_t> MethodsByName;
  std::vector<uint32_t> SuperNames;           // multinames
  // Strings given as values outside the code: constants' and parameters'
  // defaults ("static const FONT = ...").
  std::vector<uint32_t> ValueStrings;
};

constexpr uint8_t kStringValue = 0x01;

std::string_view StringAt(const TAbc& abc, uint32_t index) {
  if (index >= abc.Strings.size()) throw EBadAbc{};
  return abc.Strings[index];
}

constexpr size_t kTypeNamesMax = 16;

void ReadConstants(TAbcReader& r, TAbc& abc) {
  for (uint32_t n = Entries(r); n; --n) r.U30();  // int
  for (uint32_t n = Entries(r); n; --n) r.U30();  // uint
  r.Skip(size_t(Entries(r)) * 8);                 // double
  for (uint32_t n = Entries(r); n; --n) abc.Strings.push_back(r.Bytes(r.U30()));
  for (uint32_t n = Entries(r); n; --n) {  // namespace
    r.U8();
    r.U30();
  }
  for (uint32_t n = Entries(r); n; --n)  // namespace set
    for (uint32_t k = r.U30(); k; --k) r.U30();
  for (uint32_t n = Entries(r); n; --n) {
    std::vector<uint32_t> names;
    switch (r.U8()) {
      case 0x07: case 0x0D:  // QName: namespace, name
        r.U30();
        names.push_back(r.U30());
        break;
      case 0x0F: case 0x10:  // RTQName: name
        names.push_back(r.U30());
        break;
      case 0x11: case 0x12:  // RTQNameL
        break;
      case 0x09: case 0x0E:  // Multiname: name, namespace set
        names.push_back(r.U30());
        r.U30();
        break;
      case 0x1B: case 0x1C:  // MultinameL: namespace set
        r.U30();
        break;
      case 0x1D: {  // a type with parameters: Vector.<T>
        const uint32_t base = r.U30();
        if (base >= abc.MultinameStrings.size()) throw EBadAbc{};
        names = abc.MultinameStrings[base];
        for (uint32_t k = r.U30(); k; --k) {
          const uint32_t param = r.U30();
          if (param >= abc.MultinameStrings.size()) throw EBadAbc{};
          names.insert(names.end(), abc.MultinameStrings[param].begin(), abc.MultinameStrings[param].end());
          // Types nest a few deep; types made of types made of types would
          // grow their names without end.
          if (names.size() > kTypeNamesMax) throw EBadAbc{};
        }
        break;
      }
      default:
        throw EBadAbc{};
    }
    for (uint32_t s : names) StringAt(abc, s);
    abc.MultinameStrings.push_back(std::move(names));
  }
}

std::string_view MultinameName(const TAbc& abc, uint32_t index) {
  if (index >= abc.MultinameStrings.size()) throw EBadAbc{};
  const auto& names = abc.MultinameStrings[index];
  return names.empty() ? std::string_view() : abc.Strings[names.front()];
}

void ReadMethods(TAbcReader& r, TAbc& abc) {
  const uint32_t count = r.U30();
  // Made whole before they are read: a count the block cannot hold (each
  // method takes 4 bytes at least) would ask for gigabytes.
  if (count > r.Left() / 4) throw EBadAbc{};
  abc.MethodCode.assign(count, {});
  for (uint32_t m = 0; m < count; ++m) {
    const uint32_t params = r.U30();
    r.U30();  // return type
    for (uint32_t k = params; k; --k) r.U30();
    r.U30();  // name
    const uint8_t flags = r.U8();
    if (flags & 0x08)  // optional parameters: value and kind
      for (uint32_t k = r.U30(); k; --k) {
        const uint32_t value = r.U30();
        if (r.U8() == kStringValue) abc.ValueStrings.push_back(value);
      }
    if (flags & 0x80)  // parameter names
      for (uint32_t k = params; k; --k) r.U30();
  }
}

void ReadMetadata(TAbcReader& r) {
  for (uint32_t n = r.U30(); n; --n) {
    r.U30();
    for (uint32_t k = r.U30(); k; --k) {
      r.U30();
      r.U30();
    }
  }
}

uint32_t MethodIndex(const TAbc& abc, uint32_t index) {
  if (index >= abc.MethodCode.size()) throw EBadAbc{};
  return index;
}

// Traits: the methods, getters, setters and functions among them, by name.
void ReadTraits(TAbcReader& r, TAbc& abc) {
  for (uint32_t n = r.U30(); n; --n) {
    const std::string_view name = MultinameName(abc, r.U30());
    const uint8_t kind = r.U8();
    switch (kind & 0x0F) {
      case 0: case 6:  // slot, constant: id, type, value (and its kind)
        r.U30();
        r.U30();
        if (const uint32_t value = r.U30(); value && r.U8() == kStringValue) abc.ValueStrings.push_back(value);
        break;
      case 1: case 2: case 3: case 5:  // method, getter, setter, function: id, method
        r.U30();
        abc.MethodsByName.emplace(name, MethodIndex(abc, r.U30()));
        break;
      case 4:  // class: id, class
        r.U30();
        r.U30();
        break;
      default:
        throw EBadAbc{};
    }
    if (kind & 0x40)
      for (uint32_t k = r.U30(); k; --k) r.U30();
  }
}

void ReadClassesAndScripts(TAbcReader& r, TAbc& abc) {
  const uint32_t classes = r.U30();
  for (uint32_t c = 0; c < classes; ++c) {  // instances
    r.U30();
    abc.SuperNames.push_back(r.U30());
    if (r.U8() & 0x08) r.U30();  // protected namespace
    for (uint32_t k = r.U30(); k; --k) r.U30();
    abc.Roots.push_back(MethodIndex(abc, r.U30()));
    ReadTraits(r, abc);
  }
  for (uint32_t c = 0; c < classes; ++c) {
    abc.Roots.push_back(MethodIndex(abc, r.U30()));
    ReadTraits(r, abc);
  }
  for (uint32_t n = r.U30(); n; --n) {
    abc.Roots.push_back(MethodIndex(abc, r.U30()));
    ReadTraits(r, abc);
  }
}

void ReadBodies(TAbcReader& r, TAbc& abc) {
  for (uint32_t n = r.U30(); n; --n) {
    const uint32_t method = MethodIndex(abc, r.U30());
    for (int k = 0; k < 4; ++k) r.U30();  // stack, locals, scope depths
    abc.MethodCode[method] = r.Bytes(r.U30());
    for (uint32_t k = r.U30(); k; --k)
      for (int f = 0; f < 5; ++f) r.U30();  // from, to, target, type, name
    ReadTraits(r, abc);
  }
}

// What an instruction's operands are, and what its first one refers to.
enum class TOperands { None, U8, U30, U30U30, S24, Switch, Debug };
enum class TRef { None, Multiname, String, Method };
struct TInstruction {
  TOperands Operands;
  TRef Ref = TRef::None;
};

bool In(uint8_t op, std::initializer_list<uint8_t> ops) {
  for (uint8_t o : ops)
    if (o == op) return true;
  return false;
}

// The instruction set; nullopt for an opcode not known here.
std::optional<TInstruction> Instruction(uint8_t op) {
  using O = TOperands;
  if (In(op, {0x04, 0x05, 0x59, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x66, 0x68, 0x6A, 0x80, 0x86, 0xB2}))
    return TInstruction{O::U30, TRef::Multiname};
  if (In(op, {0x45, 0x46, 0x4A, 0x4C, 0x4D, 0x4E, 0x4F})) return TInstruction{O::U30U30, TRef::Multiname};
  if (op == 0x2C) return TInstruction{O::U30, TRef::String};
  if (op == 0x40) return TInstruction{O::U30, TRef::Method};
  if (op == 0x44) return TInstruction{O::U30U30, TRef::Method};
  if (In(op, {0x32, 0x43})) return TInstruction{O::U30U30};
  if (In(op, {0x06, 0x08, 0x22, 0x25, 0x2D, 0x2E, 0x2F, 0x31, 0x41, 0x42, 0x49, 0x53, 0x55, 0x56, 0x58, 0x5A, 0x62,
              0x63, 0x67, 0x6C, 0x6D, 0x6E, 0x6F, 0x92, 0x94, 0xC2, 0xC3, 0xF0, 0xF1, 0xF2}))
    return TInstruction{O::U30};
  if (In(op, {0x24, 0x65})) return TInstruction{O::U8};
  if (op >= 0x0C && op <= 0x1A) return TInstruction{O::S24};
  if (op == 0x1B) return TInstruction{O::Switch};
  if (op == 0xEF) return TInstruction{O::Debug};
  if (In(op, {0x01, 0x02, 0x03, 0x07, 0x09, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x26, 0x27, 0x28, 0x29, 0x2A,
              0x2B, 0x30, 0x47, 0x48, 0x4B, 0x50, 0x51, 0x52, 0x57, 0x64, 0x6B, 0x87, 0x88, 0x89, 0x90, 0x91, 0x93,
              0x95, 0x96, 0x97, 0x9A, 0x9B, 0xB0, 0xB1, 0xB3, 0xB4, 0xC0, 0xC1, 0xC4, 0xC5, 0xC6, 0xC7}) ||
      (op >= 0x35 && op <= 0x3E) || (op >= 0x70 && op <= 0x78) || (op >= 0x81 && op <= 0x85) ||
      (op >= 0xA0 && op <= 0xAD) || (op >= 0xD0 && op <= 0xD7))
    return TInstruction{O::None};
  return std::nullopt;
}

// Calls use(ref, index) for each reference of the code's instructions.
template <typename TUse>
void WalkCode(std::string_view code, TUse&& use) {
  TAbcReader r(code);
  while (!r.AtEnd()) {
    const auto instruction = Instruction(r.U8());
    if (!instruction) throw EBadAbc{};
    switch (instruction->Operands) {
      case TOperands::None: break;
      case TOperands::U8: r.U8(); break;
      case TOperands::U30: use(instruction->Ref, r.U30()); break;
      case TOperands::U30U30:
        use(instruction->Ref, r.U30());
        r.U30();
        break;
      case TOperands::S24: r.Skip(3); break;
      case TOperands::Switch:
        r.Skip(3);
        for (uint32_t k = r.U30() + 1; k; --k) r.Skip(3);
        break;
      case TOperands::Debug:
        r.U8();
        r.U30();
        r.U8();
        r.U30();
        break;
    }
  }
}

bool IsTextClass(std::string_view name) {
  for (const std::string& c : TextClassNames())
    if (name == c) return true;
  return false;
}

bool NamesTextClass(std::string_view text) {
  for (const std::string& c : TextClassNames())
    if (text.find(c) != std::string_view::npos) return true;
  return false;
}

// Methods are called by name: any code that may run and names a method, or
// pushes its name, may call every method of that name.
TAbcReach Reach(const TAbc& abc) {
  TAbcReach out;
  std::vector<bool> reached(abc.MethodCode.size(), false);
  std::vector<uint32_t> work;
  std::set<std::string_view> names, strings;
  TEffectUse effects;
  auto reach = [&](uint32_t method) {
    if (!reached[method]) {
      reached[method] = true;
      work.push_back(method);
    }
  };
  auto reachName = [&](std::string_view name) {
    if (!names.insert(name).second) return;
    const auto [from, to] = abc.MethodsByName.equal_range(name);
    for (auto it = from; it != to; ++it) reach(it->second);
  };
  auto pushString = [&](std::string_view s) {
    if (NamesTextClass(s)) out.UsesTextClass = true;  // getDefinitionByName("flash.text.TextField")
    effects.Text(s);
    if (strings.insert(s).second) out.Strings.emplace_back(s);
    reachName(s);
  };
  for (uint32_t root : abc.Roots) reach(root);
  for (uint32_t value : abc.ValueStrings) pushString(StringAt(abc, value));
  // What the runtime calls by itself.
  for (std::string_view implicit : {"toString", "valueOf", "callProperty", "getProperty", "setProperty",
                                    "hasProperty", "deleteProperty", "getDescendants", "nextNameIndex", "nextName",
                                    "nextValue", "isAttribute", "readExternal", "writeExternal"})
    reachName(implicit);
  for (uint32_t super : abc.SuperNames) {
    if (IsTextClass(MultinameName(abc, super))) out.UsesTextClass = true;
    effects.Name(MultinameName(abc, super));
  }

  while (!work.empty()) {
    const uint32_t method = work.back();
    work.pop_back();
    WalkCode(abc.MethodCode[method], [&](TRef ref, uint32_t index) {
      switch (ref) {
        case TRef::None: break;
        case TRef::Multiname:
          if (index >= abc.MultinameStrings.size()) throw EBadAbc{};
          for (uint32_t s : abc.MultinameStrings[index]) {
            if (IsTextClass(abc.Strings[s])) out.UsesTextClass = true;
            effects.Name(abc.Strings[s]);
            reachName(abc.Strings[s]);
          }
          break;
        case TRef::String: pushString(StringAt(abc, index)); break;
        case TRef::Method: reach(MethodIndex(abc, index)); break;
      }
    });
  }
  out.UsesEffects = effects.Any();
  return out;
}

}  // namespace

std::optional<TAbcReach> ReachableAbc(std::string_view bytes) {
  try {
    TAbcReader r(bytes);
    r.Skip(4);  // minor and major version
    TAbc abc;
    ReadConstants(r, abc);
    ReadMethods(r, abc);
    ReadMetadata(r);
    ReadClassesAndScripts(r, abc);
    ReadBodies(r, abc);
    return Reach(abc);
  } catch (const EBadAbc&) {
    return std::nullopt;
  }
}

std::string_view AbcOfTag(unsigned code, std::string_view data) {
  if (code != 82) return data;
  if (data.size() < 4) return {};
  const size_t nameEnd = data.find('\0', 4);  // flags, then a name ended by a zero byte
  if (nameEnd == std::string_view::npos) return {};
  return data.substr(nameEnd + 1);
}

}  // namespace vantaro
