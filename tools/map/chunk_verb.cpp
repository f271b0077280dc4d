// `chunk OX OY`: the kind and tiles of the chunk whose cave starts at world
// tile (OX, OY), as generated (point-of-interest rebuild included, no builds).
#include <ostream>
#include <variant>

#include "options.h"
#include "verbs.h"
#include "world/generate.h"

int verb_chunk(VerbArgs args, std::ostream& out, std::ostream& err) {
  const auto read = read_options(args, {});
  if (std::holds_alternative<Diagnostic>(read)) return usage_error("chunk", err);
  const auto numbers = read_numbers(std::get<VerbOptions>(read).positional, {"OX", "OY"});
  if (std::holds_alternative<Diagnostic>(numbers)) return usage_error("chunk", err);
  const auto& origin = std::get<std::vector<std::uint32_t>>(numbers);

  const GeneratedChunk chunk = generate_chunk(origin[0], origin[1]);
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
