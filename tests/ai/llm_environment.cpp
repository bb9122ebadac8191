// Every test of this program reaches the LLM stand-in only: the vendor's and
// the maker's addresses point at it, and a key in the developer's shell
// (ANTHROPIC_API_KEY) is cleared before any test runs.

#include "tests/support/llm_standin.h"

#include <gtest/gtest.h>

namespace {

class LlmEnvironment : public ::testing::Environment {
public:
    void SetUp() override { process_llm_standin(); }
};

::testing::Environment* const llm_environment = ::testing::AddGlobalTestEnvironment(new LlmEnvironment);

} // namespace
