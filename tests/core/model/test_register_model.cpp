// The registers named in a sentence, as every message that lists registers
// (the panel's notices and link log, q7215ctl, the Python module) words it.
#include <gtest/gtest.h>

#include "model/register_model.h"

using namespace motavik;

namespace {

TEST(RegisterList, NamesTheRegistersInOrderJoinedAsASentence) {
  const struct {
    std::uint32_t registers;
    const char* text;
  } kCases[] = {
      {0, ""},
      {1u << 7, "Reg7"},
      {(1u << 3) | (1u << 7), "Reg3 and Reg7"},
      {(1u << 0) | (1u << 11) | (1u << 21), "Reg0, Reg11 and Reg21"},
      {(1u << 29) | (1u << 30), "Reg29 and Reg30"},
  };
  for (const auto& c : kCases) EXPECT_EQ(RegisterList(c.registers), c.text) << c.registers;
}

}  // namespace
