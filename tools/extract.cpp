// vantaro-extract [--progress] ARCHIVE DIR: the player's extraction engine
// on the command line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "app/CommandLine.h"
#include "base/DisplayText.h"
#include "payload/PresentationPath.h"
#include "payload/ZipMaster19.h"

namespace {

const char kUsage[] =
    "Usage: vantaro-extract [--progress] ARCHIVE DIR\n"
    "Extracts every entry of the ZIP ARCHIVE into DIR, keeping folders and\n"
    "replacing existing files. ARCHIVE may also be a packed presentation (a\n"
    "Linux or Windows program file that ends in one): its archive is extracted;\n"
    "or a projector (a program with a SWF movie appended): its movie is\n"
    "extracted as VantaroShower.swf. Nothing in a program file is run.\n"
    "Problems are reported on standard error.\n"
    "\n"
    "  --progress  print the per-cent of each progress report on standard output\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 every entry was written, 1 some entries were refused or\n"
    "failed (or the disk filled up part-way), 2 nothing was extracted: the\n"
    "archive could not be read or was refused (entries sharing data, too\n"
    "little free space for what it declares), DIR cannot be written, or the\n"
    "arguments are wrong.\n"
    "\n"
    "Examples:\n"
    "  vantaro-extract presentation.zip out/\n"
    "  vantaro-extract --progress Presentation.exe out/\n";

// Every message goes through DisplayText: names from the archive may hold
// bytes that would drive the user's terminal.
std::string Shown(const std::string& text) { return vantaro::DisplayText(text, SIZE_MAX); }

}  // namespace

int main(int argc, char** argv) {
  bool progress = false;
  std::string args[2];
  int n = 0;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      std::cout << kUsage;
      return 0;
    } else if (options && (a == "--version" || a == "-V")) {
      std::cout << vantaro::VersionText("vantaro-extract");
      return 0;
    } else if (options && a == "--progress") {
      progress = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::cerr << "vantaro-extract: unknown option " << Shown(a) << "\n" << kUsage;
      return 2;
    } else if (n < 2) {
      args[n++] = a;
    } else {
      n = 3;
    }
  }
  if (n != 2) {
    std::cerr << "vantaro-extract: give an ARCHIVE and a DIR\n" << kUsage;
    return 2;
  }

  // A packed presentation: its archive piece, in a private temporary file.
  vantaro::TArchiveOfPresentation archive(args[0]);
  if (!archive.Error.empty()) {
    std::cerr << "vantaro-extract: " << Shown(archive.Error) << "\n";
    return 2;
  }
  const std::string given = args[0];
  args[0] = archive.Path;

  vantaro::TZipMaster19 zip;
  zip.OnMessage = [](vantaro::TZipMaster19&, const std::string& m) { std::cerr << "vantaro-extract: " << Shown(m) << '\n'; };
  if (progress)
    zip.OnProgress = [](vantaro::TZipMaster19&, const vantaro::TZMProgressDetails& d) {
      std::printf("%d\n", d.TotalPerCent());
    };
  zip.ExtrOptions = {vantaro::TZMExtrOpt::ExtrDirNames, vantaro::TZMExtrOpt::ExtrOverWrite};
  zip.ExtrBaseDir = args[1];
  zip.ArchiveName = given;  // not the private copy of a packed presentation's archive
  zip.SetZipFileName(args[0]);
  if (!zip.IsOpen()) return 2;
  std::string unwritable;
  if (!vantaro::CheckTargetFolder(args[1], unwritable)) {
    std::cerr << "vantaro-extract: " << Shown(unwritable) << "\n";
    return 2;
  }
  const int failed = zip.Extract();
  std::fflush(stdout);
  if (zip.ExtractEnd() == vantaro::TZMExtractEnd::Refused) return 2;
  return failed == 0 ? 0 : 1;
}
