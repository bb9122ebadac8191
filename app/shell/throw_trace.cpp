#include "app/shell/throw_trace.h"

#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GLIBCXX__) && defined(__linux__)
#define RWA_THROW_RECORDER 1
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#else
#define RWA_THROW_RECORDER 0
#endif

namespace {

constexpr int kMaxFrames = 64;
constexpr int kSlots = 8;

#if RWA_THROW_RECORDER

// The last few throws of this thread, keyed by the exception object, so a
// trace is found again even when other exceptions were thrown and handled
// while the first one unwound.
struct ThrowSlot {
    const void* object = nullptr;
    int frames = 0;
    void* stack[kMaxFrames];
};

struct ThrowRing {
    ThrowSlot entries[kSlots];
    unsigned next = 0;
};

thread_local ThrowRing t_ring;

QString demangle(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? QString::fromUtf8(out.get()) : QString::fromUtf8(mangled);
}

// "module(symbol+0x1f) [0x...]" as glibc writes it -> "  at symbol (module)".
QString frame_line(const char* raw)
{
    const QString text = QString::fromUtf8(raw);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open);
    if (open < 0 || close < 0)
        return QStringLiteral("  at ") + text;
    const QString module = QFileInfo(text.left(open)).fileName();
    const QString inside = text.mid(open + 1, close - open - 1);
    const qsizetype plus = inside.lastIndexOf(QLatin1Char('+'));
    const QString symbol = plus < 0 ? inside : inside.left(plus);
    const QString offset = plus < 0 ? QString() : inside.mid(plus);
    if (symbol.isEmpty())
        return QStringLiteral("  at ?? (%1%2)").arg(module, offset);
    return QStringLiteral("  at %1 (%2)").arg(demangle(symbol.toUtf8().constData()), module);
}

// Outermost call first, as a reader follows the chain down to the failure.
QString format_frames(void* const* stack, int frames)
{
    if (frames <= 0)
        return {};
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(stack, frames), std::free);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = frames - 1; i >= 0; --i)
        lines << frame_line(symbols.get()[i]);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

const void* object_of(const std::exception_ptr& e)
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void*), "libstdc++ keeps one pointer in exception_ptr");
    const void* object = nullptr;
    std::memcpy(&object, static_cast<const void*>(&e), sizeof object);
    return object;
}

#endif

} // namespace

#if RWA_THROW_RECORDER

// Every throw of the program passes here first: its stack is recorded, then
// the C++ runtime's own __cxa_throw does the throwing.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void(_GLIBCXX_CDTOR_CALLABI* destroy)(void*))
{
    using ThrowFn = void (*)(void*, std::type_info*, void(_GLIBCXX_CDTOR_CALLABI*)(void*));
    static const ThrowFn real = reinterpret_cast<ThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!real)
        std::abort();
    ThrowSlot& slot = t_ring.entries[t_ring.next++ % kSlots];
    slot.object = object;
    // Frame 0 is this function.
    const int n = backtrace(slot.stack, kMaxFrames);
    slot.frames = n > 1 ? n : 0;
    if (slot.frames)
        std::memmove(slot.stack, slot.stack + 1, sizeof(void*) * size_t(n - 1)), --slot.frames;
    real(object, type, destroy);
    __builtin_unreachable();
}
} // namespace __cxxabiv1

#endif

namespace throw_trace {

QString thrown_at(const std::exception_ptr& e)
{
#if RWA_THROW_RECORDER
    if (!e)
        return {};
    const void* object = object_of(e);
    // Newest first: a freed exception's address is reused by later throws.
    for (unsigned back = 1; back <= unsigned(kSlots); ++back) {
        const ThrowSlot& slot = t_ring.entries[(t_ring.next - back) % kSlots];
        if (slot.object == object && slot.frames > 0)
            return format_frames(slot.stack, slot.frames);
    }
#else
    (void)e;
#endif
    return {};
}

QString current_stack(int skip)
{
#if RWA_THROW_RECORDER
    void* stack[kMaxFrames];
    const int n = backtrace(stack, kMaxFrames);
    const int drop = 1 + (skip > 0 ? skip : 0);
    if (n <= drop)
        return {};
    return format_frames(stack + drop, n - drop);
#else
    (void)skip;
    return {};
#endif
}

QString exception_type(const std::exception_ptr& e)
{
    if (!e)
        return {};
#if RWA_THROW_RECORDER
    const std::type_info* type = e.__cxa_exception_type();
    return type ? demangle(type->name()) : QString();
#else
    return QStringLiteral("exception");
#endif
}

bool recording() { return RWA_THROW_RECORDER != 0; }

} // namespace throw_trace
