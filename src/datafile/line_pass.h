// The line pass: over the rest of one line, or over many whole lines at once without reading
// their fields. For the room's own files only.
#pragma once

namespace zk::datafile_detail {

// Passes over the rest of the current line, its line end included, scanning the buffer for line
// ends instead of looking at every byte.
void PassOverLine();

// Fields beyond those of the line's kind are passed over.
void PassOverRestOfLine();

// The quick way over whole lines that lie in the buffer, from a line start, up to `limit` of them.
// It stops before a line whose end is not in the buffer (with carriage returns, nor the byte after
// it), before one that holds a line feed outside a line end (the careful readers know what such a
// byte does to its line), and, with `stopBeforeHeaders`, before a line whose first byte may begin
// a header line. Returns how many lines were passed over.
long long PassOverWholeLines(long long limit, bool stopBeforeHeaders);

}  // namespace zk::datafile_detail
