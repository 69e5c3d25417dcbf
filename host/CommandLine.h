#pragma once

namespace host {

// The command line of lumora-capture:
//   lumora-capture run SCENARIO.json --out DIR [--realtime] [--seed N] [--lang CODE]
//   lumora-capture check SCENARIO.json... [--out DIR] [--seed N]
// `run` plays one scenario and writes its results; `check` plays each scenario in virtual time
// and compares it with its expect member. Answers the exit status (ExitStatus).
class CommandLine {
  public:
    static int main(int argc, const char* const* argv);
};

}  // namespace host
