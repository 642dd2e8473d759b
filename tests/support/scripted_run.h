// A whole headless run of the program on a file with a key script, and how it ended.
#pragma once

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

inline ScriptedRunResult RunScripted(const std::string& file,
                                     const std::vector<std::string>& keys) {
  SetFatalErrorHandler(ThrowingFatalErrorHandler);
  UseHeadlessBackend();
  ResetRunState();
  SampleTable.DataFileName = file;
  HeadlessAddKeys(keys);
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

}  // namespace zk
