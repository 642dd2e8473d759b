// The data file zornikat-import writes: refused at once when it is no regular file, written
// through a temporary file beside it that an interrupt removes, read back as the viewer reads it,
// and put in place without ever replacing a file that appeared (or changed) meanwhile.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/tool_text.h"
#include "datafile/datafile.h"
#include "instrument/instrument.h"

namespace zk::import {

// An error of the program: one line, exit status 1, nothing written.
using zk::tools::Failure;

class OutputFile {
 public:
  // Checks OUT before anything is read: a device, a FIFO or a folder is refused, and an OUT
  // that exists needs append.
  OutputFile(const std::string& path, bool append);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The samples after OUT's old bytes (in the line ends OUT uses), or as a new file. Returns
  // what the viewer's index says of OUT as it reads the new file back.
  zk::DataFileNotices Write(const std::vector<instrument::DataFileSample>& samples);

 private:
  std::string path_;
  bool exists_ = false;
};

}  // namespace zk::import
