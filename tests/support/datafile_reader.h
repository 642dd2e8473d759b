// The data file's field readers one call at a time, and the knobs of its reader, as the tests use
// them: the index and the load read through the same scanners, a line kind at a time.
#pragma once

#include <string>

#include "base/arith.h"
#include "base/fatal_error.h"
#include "datafile/byte_reader.h"
#include "datafile/fields.h"

namespace zk {

// One file at a time, strictly forward. Every failure ends the run through FatalError with the
// messages of the file format ("File not found", "Input past end of file"...). Lines end at
// carriage returns (a line feed directly after one belongs to the line end); in a file that holds
// no carriage return at all they end at line feeds. Open decides which.
namespace DataFileReader {

inline void Open(const std::string& fileName) {
  datafile_detail::OpenFile(fileName);
  datafile_detail::SettleLineEnds();
}

inline std::string ReadTextField() {
  datafile_detail::SkipBlanksBeforeText();
  if (datafile_detail::Peek() == datafile_detail::kNoCharacter) {
    FatalError("Input past end of file");
  }
  return datafile_detail::ScanTextField();
}

inline Single ReadNumberField() {
  datafile_detail::SkipBlanks();
  if (datafile_detail::Peek() == datafile_detail::kNoCharacter) {
    FatalError("Input past end of file");
  }
  return datafile_detail::ScanNumberField();
}

inline std::string ReadLine() {
  using namespace datafile_detail;
  if (Peek() == kNoCharacter) FatalError("Input past end of file");
  TextKept text;
  for (int c = Peek(); c != kNoCharacter; c = Peek()) {
    if (IsLineEnd(c)) {
      ConsumeLineEnd();
      break;
    }
    text.Keep(c);
    Advance();
  }
  Reader.lineOpen = false;
  return std::string(text.View());
}

inline bool AtEndOfFile() {
  return datafile_detail::Peek() == datafile_detail::kNoCharacter;
}

inline void Close() {
  datafile_detail::CloseFile();
}

}  // namespace DataFileReader

// Bytes read from data files since the program started: a load that reads one block and not the
// file before it shows here.
inline long long DataFileBytesRead() {
  return datafile_detail::BytesRead;
}

// The quick ways the index and the load take: all of them (the default); those that run on every
// x86-64 (without the 32-byte compares chosen when the processor has them); or none, every line
// read by the field readers and every load counting lines from the beginning of the file. The
// tests compare the three.
enum class ReaderShortcuts { kNone, kBaseline, kAll };
inline void UseReaderShortcuts(ReaderShortcuts which) {
  datafile_detail::Shortcuts.any = which != ReaderShortcuts::kNone;
  datafile_detail::Shortcuts.wide = which == ReaderShortcuts::kAll;
}

}  // namespace zk
