// libFuzzer target: arbitrary bytes through the number conversions, the
// reply decoders, the field extraction and the serial transaction. Any
// broken property aborts with the input, which libFuzzer then keeps.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ParsingChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString problem = parsing_checks::CheckParsing(bytes);
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "property broken: %s\ninput: %s\n", qPrintable(problem),
                 qPrintable(parsing_checks::Escaped(bytes)));
    std::abort();
  }
  return 0;
}
