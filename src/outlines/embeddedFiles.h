// Embedded files: the entries of an input's /EmbeddedFiles tree and its catalog's
// associated files (/AF), carried into each output that takes pages of it.
#pragma once

namespace colvane {

class C_inputDocument;
class C_outputDocument;

// Carries the input's embedded files, with their file specifications and streams, into
// the output's tree; a key that an earlier input of the output gave is renamed as named
// destinations are. Then the catalog's /AF. False when memory ran out (what was carried
// until then stays).
bool mergeEmbeddedFiles(C_outputDocument& output, C_inputDocument& input);

}  // namespace colvane
