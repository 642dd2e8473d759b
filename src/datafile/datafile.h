// The data file: its field reader, the sample index and the loading of one sample's points.
//
// The reader works through one fixed buffer of 256 KiB, so a pass over the file costs one system
// call per 256 KiB and the memory used does not depend on the file. Texts are kept up to 4096
// bytes; the rest of an over-long field is consumed and dropped, and numbers are scanned as they
// stream by.
//
// Lines are read one at a time: the index and the load read the fields a line kind needs only
// while the line still has fields, give empty texts and zeros for the missing ones, and pass over
// any extra fields. So a short or long line never shifts the reading into the next line, the
// header line numbers are the physical ones, and each data line gives exactly one point.
//
// A quoted text ends at its closing quote or, when the quote is not closed, at the line end (which
// is consumed as the line end): a stray quote can never swallow the following lines, and the index
// (which reads fields) and the load (which passes over whole lines) count the same lines.
//
// Line ends: carriage returns, as the format has it, in any file that holds one; line feeds in a
// file that holds none (as every file written on Linux). The index learns which as it reads: the
// first buffer holds a carriage return, or the pass goes on with line feeds and looks at each
// later buffer as it arrives. A carriage return found further on means that what was read so far
// was read under the wrong rule, and the pass starts again from the beginning; that only happens
// to a file whose first line is longer than the buffer. The load takes the rule from the index,
// with the file's identity; a file that changed since is looked at afresh.
//
// Speed: the index passes over the lines that cannot be header lines 64 bytes at a time, from
// bit masks of their line ends, without reading their fields; a load of an unchanged file goes
// straight to its header's offset, reads only that block, and reads each plain data line in one
// go, and each plain time line after it. Every shortcut gives way to the field readers on anything
// it does not expect. The block pass is one kernel over a vector of bytes, built for the baseline
// x86-64 and again for the processors with 32-byte compares.
//
// The room's files, from the bottom up: byte_reader (the open file, its buffer, the line-end
// rule), fields (the syntax of texts and numbers, the field readers), line_pass with its kernel
// line_kernel.h (over one line, or over many at once), plain_lines.h (the load's quick data and
// time lines, compiled with the load), file_names, sample_index, sample_load and notices; the
// records in sample_table.h. Their internal headers are for the room only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/sample_table.h"

namespace zk {

// The data file name from the command line: leading blanks removed, the letters a to z in upper
// case, ".ZNK" appended when the file's own name (the last part of the path) holds no point. The
// file it names is found whatever the case of the letters on disk, when it is opened.
std::string CompleteDataFileName(std::string_view argument);
// The name with ".ZNK" appended when the file's own name holds no point, its letters as given.
std::string WithDefaultExtension(std::string_view name);

// Finds the file named (letter case of a to z ignored, component by component) and returns the
// path that exists, or the name unchanged when nothing matches.
std::string ResolveFileName(const std::string& name);

// What the index or a load has to say that ends nothing. The library never prints: the program
// words a notice with its own name before NoticeText, or hands it to the handler it installed.
enum class DataFileNoticeKind {
  kLoneLineFeeds,   // a file of carriage returns also holds line feeds alone, outside quotes
  kSamplesLeftOut,  // more header lines than the sample table holds
  kPointsLeftOut,   // a block of more data lines than a sample holds
};
struct DataFileNotice {
  DataFileNoticeKind kind = DataFileNoticeKind::kLoneLineFeeds;
  std::string fileName;  // the file as it was named to the index or the load
  long long count = 0;   // the header lines of the file, or the data lines of the block
  int sample = 0;        // the sample loaded, and the line of its header
  int headerLine = 0;
};
using DataFileNotices = std::vector<DataFileNotice>;

// One line, without a program's name before it and without a line end.
std::string NoticeText(const DataFileNotice& notice);

// For the notices of loads that a library runs for the program (the step that shows a sample):
// the program installs a handler, which SayNotices hands every notice to. Without one they are
// dropped, as in the tests.
using DataFileNoticeHandler = void (*)(const DataFileNotice& notice);
void SetDataFileNoticeHandler(DataFileNoticeHandler handler);
void SayNotices(const DataFileNotices& notices);

// Reads the whole file and fills the sample table, every sample unticked, with each header's line
// number and byte offset and the file's identity. A file with carriage returns that also holds
// line feeds alone outside quoted texts gets one notice; so does a file of more samples than the
// table holds.
DataFileNotices BuildSampleIndex(const std::string& fileName);

// Reads the header line of sample s into SampleHeader and its points into T and Y; sets N. A line
// whose whole tag is TEM after a data line (blank lines between) gives that point its Time, read
// in double precision; the format's other readers pass over it as an other line. When the file is
// the one the index read, the load reads from the header's offset only that sample's block;
// otherwise it counts lines from the beginning of the file to the header's line number. A block of
// more data lines than a sample holds gets a notice.
DataFileNotices LoadSample(const std::string& fileName, int s);

}  // namespace zk
