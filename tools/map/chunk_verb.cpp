// `chunk OX OY`: the kind and tiles of the chunk whose cave starts at world
// tile (OX, OY), as generated (point-of-interest rebuild included, no builds).
#include <ostream>

#include "args.h"
#include "verbs.h"
#include "world/generate.h"

int verb_chunk(VerbArgs args, std::ostream& out, std::ostream& err) {
  ArgReader reader(args);
  const auto ox = reader.u32();
  const auto oy = reader.u32();
  if (!ox || !oy || !reader.done()) return usage_error("chunk", err);

  const GeneratedChunk chunk = generate_chunk(*ox, *oy);
  out << chunk_kind_name(chunk.kind) << '\n';
  for (std::uint32_t row = chunk_tiles; row-- > 0;) {
    for (std::uint32_t col = 0; col < chunk_tiles; ++col) {
      if (col > 0) out << ' ';
      out << static_cast<unsigned>(chunk.source->at_rel(col, row));
    }
    out << '\n';
  }
  return finish_output(out, err);
}
