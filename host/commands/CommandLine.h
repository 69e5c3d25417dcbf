#pragma once

namespace host {

// The command line of lumora-capture:
//   lumora-capture run SCENARIO.json [--out DIR] [--realtime] [--seed N] [--lang CODE]
//   lumora-capture check SCENARIO.json... [--out DIR] [--seed N]
//   lumora-capture live [--device PATH] [--checks LIST] [--out DIR] [--lang CODE]
//   lumora-capture detect FILE...
//   lumora-capture help [COMMAND]      lumora-capture --version
// `run` plays one scenario and writes its results (by default into out/<its file name>); `check`
// plays each scenario in virtual time and compares it with its expect member (results in DIR/<file
// name>/, by default in a fresh private folder of the temporary directory); `live` runs a capture
// from a webcam with the landmark detector on the wall clock, with run's outputs; `detect` prints
// what the landmark detector sees in photos and videos (DetectCommand). While a run lasts more than
// a couple of seconds and standard error is a terminal, its progress is shown there. Answers the
// exit status (ExitStatus). A usage error is one line (UsageMessage).
class CommandLine {
  public:
    static int main(int argc, const char* const* argv);
};

}  // namespace host
