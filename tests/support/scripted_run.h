// A whole headless run of the program on a file with a key script, and how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "run/run.h"
#include "selection/selection.h"
#include "views/views.h"

namespace zk {

struct ScriptedRunResult {
  bool ended = false;      // RunSequence returned: an F, or nothing ticked to show
  bool exhausted = false;  // the key script ran out while the run still waited for keys
  bool fatal = false;
  std::string message;
};

// The run on FILE from a fresh state, with the input queued by QUEUE_INPUT after the reset (the
// reset empties the headless queues), until it ends, fails or waits for input the queue lacks.
inline ScriptedRunResult RunWithInput(const std::string& file,
                                      const std::function<void()>& queueInput) {
  SetFatalErrorHandler(ThrowingFatalErrorHandler);
  UseHeadlessBackend();
  ResetRunState();
  SampleTable.DataFileName = file;
  queueInput();
  ScriptedRunResult result;
  try {
    RunSequence();
    result.ended = true;
  } catch (const KeyScriptExhausted&) {
    result.exhausted = true;
  } catch (const FatalErrorThrown& error) {
    result.fatal = true;
    result.message = error.message;
  }
  return result;
}

inline ScriptedRunResult RunScripted(const std::string& file,
                                     const std::vector<std::string>& keys) {
  return RunWithInput(file, [&keys] { HeadlessAddKeys(keys); });
}

}  // namespace zk
