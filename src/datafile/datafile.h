// The data file: its field reader, the sample index and the loading of one sample's points.
#pragma once

#include <string>
#include <string_view>

#include "datafile/sample_table.h"

namespace zk {

// DataFileReader: one file at a time, strictly forward. Every failure ends the run through
// FatalError with the messages of the file format ("File not found", "Input past end of file"...).
namespace DataFileReader {
void Open(const std::string& fileName);
std::string ReadTextField();
Single ReadNumberField();
std::string ReadLine();
bool AtEndOfFile();
void Close();
}  // namespace DataFileReader

// The data file name from the command line: leading blanks removed, the letters a to z in upper
// case, ".ZNK" appended when the name holds no point. The file it names is found whatever the
// case of the letters on disk, when it is opened.
std::string CompleteDataFileName(std::string_view argument);

// Finds the file named (letter case of a to z ignored, component by component) and returns the
// path that exists, or the name unchanged when nothing matches.
std::string ResolveFileName(const std::string& name);

// Reads the whole file named by DataFileName and fills the sample table, every sample unticked.
void BuildSampleIndex();

// Reads the header line of sample s into SampleHeader and its points into T and Y; sets N.
void LoadSample(int s);

}  // namespace zk
