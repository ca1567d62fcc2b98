// The compact form of a finished output: its clear file, written as always, is read
// back object by object and written again with every group of identical objects
// (same bytes once their references are renumbered) as one object, the objects that are
// no streams gathered into compressed object streams, and a cross-reference stream in
// place of the table. An encrypted output is encrypted in the same pass.
#pragma once

namespace colvane {

class C_outputDocument;

// Replaces the output's clear file by its compact form (the file is then the one that
// finishing closes and puts in place). False when it could not be made: the output is
// then reported as not written.
[[nodiscard]] bool compactOutputFile(C_outputDocument& output);

// Has the threads of the compact passes start while the first output is still being
// written.
void warmCompactWorkers();

}  // namespace colvane
