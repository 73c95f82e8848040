// The raw acquisition file: any file reads as the low nibbles of the second byte of each pair,
// and what SaveLastAcquisitions writes reads back as the samples of the saved bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "run/core/result_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("acq.bin", fuzz::Text(data, size));
  const std::optional<std::vector<std::uint8_t>> samples = ReadAcquisitionSamples(path);
  FUZZ_CHECK(samples.has_value(), "a regular file that does not read");
  FUZZ_CHECK(samples->size() == size / 2, "sample count");
  for (std::size_t i = 0; i < samples->size(); ++i)
    FUZZ_CHECK((*samples)[i] == (data[2 * i + 1] & 0x0F), "sample " + std::to_string(i));

  // Each received byte holds two samples, the low nibble first.
  const std::string saved = fuzz::ScratchFolder() + "/saved.bin";
  FUZZ_CHECK(SaveLastAcquisitions(saved, static_cast<std::uint32_t>(size),
                                  [data](std::uint32_t i) { return data[i]; }) == 1,
             "SaveLastAcquisitions");
  const std::optional<std::vector<std::uint8_t>> back = ReadAcquisitionSamples(saved);
  FUZZ_CHECK(back && back->size() == 2 * size, "saved sample count");
  for (std::size_t i = 0; i < size; ++i)
    FUZZ_CHECK((*back)[2 * i] == (data[i] & 0x0F) && (*back)[2 * i + 1] == (data[i] >> 4),
               "saved byte " + std::to_string(i));
  return 0;
}
