#pragma once
// A test of the AI layer: its own folders, the process's LLM stand-in with
// an empty script, and the routing read afresh; the helpers pick the road.

#include "core/platform/ai_routing.h"
#include "core/platform/user_prefs.h"
#include "tests/support/llm_standin.h"
#include "tests/support/test_env.h"

class LlmTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        llm.clear();
        routing().reload();
    }
    // The own-key road with `key` stored.
    static void use_own_key(const QString& key)
    {
        prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
        routing().set_own_key(key);
    }
    // The maker's AI service.
    static void use_service() { prefs().set(QStringLiteral("ai_mode"), QStringLiteral("wallet")); }

    LlmStandin& llm = process_llm_standin();
};
