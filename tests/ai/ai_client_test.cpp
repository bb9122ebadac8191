#include "ai/ai_client.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(AiReplyText, FirstContentTextOrASentence)
{
    EXPECT_EQ(ai::reply_text(json(R"({"content":[{"type":"text","text":"  hi  "},{"text":"x"}]})")),
              QStringLiteral("  hi  "));
    for (const char* reply : {"{}", R"({"content":[]})", R"({"content":[{"type":"image"}]})",
                              R"({"content":[{"text":5}]})", R"({"content":"text"})"}) {
        try {
            ai::reply_text(json(reply));
            ADD_FAILURE() << reply;
        } catch (const ai::AIRouteError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("The AI reply contained no text.")) << reply;
        }
    }
}

} // namespace
