// The data file: its field reader, the sample index and the loading of one sample's points.
#pragma once

#include <string>
#include <string_view>

#include "datafile/sample_table.h"

namespace zk {

// DataFileReader: one file at a time, strictly forward. Every failure ends the run through
// FatalError with the messages of the file format ("File not found", "Input past end of file"...).
// Lines end at carriage returns (a line feed directly after one belongs to the line end); in a
// file that holds no carriage return at all they end at line feeds. Open decides which.
namespace DataFileReader {
void Open(const std::string& fileName);
std::string ReadTextField();
Single ReadNumberField();
std::string ReadLine();
bool AtEndOfFile();
void Close();
}  // namespace DataFileReader

// The data file name from the command line: leading blanks removed, the letters a to z in upper
// case, ".ZNK" appended when the file's own name (the last part of the path) holds no point. The
// file it names is found whatever the case of the letters on disk, when it is opened.
std::string CompleteDataFileName(std::string_view argument);
// The name with ".ZNK" appended when the file's own name holds no point, its letters as given.
std::string WithDefaultExtension(std::string_view name);

// Finds the file named (letter case of a to z ignored, component by component) and returns the
// path that exists, or the name unchanged when nothing matches.
std::string ResolveFileName(const std::string& name);

// Reads the whole file named by DataFileName and fills the sample table, every sample unticked,
// with each header's line number and byte offset and the file's identity. Says once on standard
// error when a file with carriage returns also holds line feeds alone outside quoted texts.
void BuildSampleIndex();

// Reads the header line of sample s into SampleHeader and its points into T and Y; sets N. When
// the file is the one the index read, it reads from the header's offset only that sample's block;
// otherwise it counts lines from the beginning of the file to the header's line number.
void LoadSample(int s);

// Bytes read from data files since the program started: what the tests use to see that a load
// read one block and not the file before it.
long long DataFileBytesRead();

// The quick ways the index and the load take: all of them (the default); those that run on every
// x86-64 (without the 32-byte compares chosen when the processor has them); or none, every line
// read by the field readers and every load counting lines from the beginning of the file. The
// tests compare the three.
enum class ReaderShortcuts { kNone, kBaseline, kAll };
void UseReaderShortcuts(ReaderShortcuts which);

}  // namespace zk
