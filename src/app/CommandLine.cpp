#include "app/CommandLine.h"

#include <cstdio>

#include "base/Switches.h"

namespace vantaro {

TPlayerCommandLine ParsePlayerArguments(const std::vector<std::string>& args) {
  TPlayerCommandLine cl;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      cl.Help = true;
      return cl;
    } else if (options && (a == "--version" || a == "-V")) {
      cl.Version = true;
      return cl;
    } else if (options && a.size() > 1 && a[0] == '-') {
      cl.Error = "unknown option \"" + a + "\"";
    } else if (cl.Path.empty() && !a.empty()) {
      cl.Path = a;
    } else {
      cl.Error = "give at most one presentation";
    }
  }
  return cl;
}

std::string PlayerUsage() {
  return "Usage: vantaro-player [PATH]\n"
         "\n"
         "Plays a SWF presentation full screen. Esc, the window's close, or the\n"
         "presentation's own command ends it; the work folder it unpacks into under\n"
         "the temporary directory is removed on the way out.\n"
         "\n"
         "Without PATH the player shows the presentation packed into its own file.\n"
         "PATH may be:\n"
         "  a packed presentation   a program file (Linux or Windows) that ends in a\n"
         "                          presentation, as vantaro-pack writes it; nothing\n"
         "                          in it is run, only the presentation is shown\n"
         "  a ZIP archive           with VantaroShower.swf at its root\n"
         "  a folder                with VantaroShower.swf at its root\n"
         "\n"
         "  -h, --help     show this text\n"
         "  -V, --version  show the version\n"
         "\n"
         "Exit status: 0 when the presentation ended, 2 when PATH is no presentation\n"
         "or the command line is wrong.\n"
         "\n" +
         SwitchesHelp();
}

int AnswerCommandLine(const TPlayerCommandLine& cl) {
  if (cl.Help) {
    std::fputs(PlayerUsage().c_str(), stdout);
    return 0;
  }
  if (cl.Version) {
    std::fputs(VersionText("vantaro-player").c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "vantaro-player: %s\nTry \"vantaro-player --help\".\n", cl.Error.c_str());
  return 2;
}

std::string VersionText(const std::string& program) {
#ifdef VANTARO_VERSION
  return program + " " VANTARO_VERSION "\n";
#else
  return program + "\n";
#endif
}

}  // namespace vantaro
