// The unknown-opcode probe: reports such packets at most once per 5 s per opcode, shows the text
// found inside (JSON or a uint16-framed text) and writes up to three whole texts per opcode to files.
#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>
#include <filesystem>

#include "client/sea_client.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/private_files.h"
#include "platform/time.h"
#include "platform/utf8.h"

namespace {
constexpr float kReportEvery = 5;    // seconds of unscaled time per opcode
constexpr size_t kShownChars = 300;  // characters of the text shown in the log line
constexpr int kMaxDumps = 3;         // files per opcode per run
}  // namespace

void SeaClient::Probe(uint8_t op, Packet packet) {
    ProbeInfo& info = diag.probes[op];
    info.seen += 1;
    const float now = plat::Time::unscaledTime();
    // The first packet of an opcode is always reported, even in the first seconds of the run.
    if (info.seen > 1 && now - info.lastLog < kReportEvery) return;
    info.lastLog = now;

    const std::string head = fmt::format("Опкод {0}: пакетов {1}, длина {2}.", op, info.seen, packet.size());
    std::string message;
    if (const auto found = Wire::FindText(packet)) {
        const size_t chars = plat::utf8::Chars(found->text);
        const std::string shown = plat::utf8::Shorten(found->text, kShownChars);
        const std::string path = DumpText(op, found->text, info);
        message = fmt::format("{0} Строка со смещения {1}, знаков {2}.\n{3}", head, found->at, chars, shown);
        if (!path.empty()) message += "\nЦеликом: " + path;
    } else {
        message = head + " Строки не нашёл. " + Wire::Hex(packet, 48);
    }
    plat::log::Info(message);
}

std::string SeaClient::DumpText(uint8_t op, const std::string& text, ProbeInfo& info) {
    if (info.dumped >= kMaxDumps) return {};
    try {
        // Only inside the data folder, and named only from the opcode and the clock: nothing the
        // packet holds can choose where a file goes.
        const std::filesystem::path dir = std::filesystem::path(plat::App::DataDir()) / "Protocol";
        std::string why;
        if (!plat::MakePrivateDir(dir.string(), why)) throw std::runtime_error(why);
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        if (!localtime_r(&t, &local)) throw std::runtime_error("нет местного времени");
        const std::filesystem::path path = dir / fmt::format("op{0}-{1:%H-%M-%S}.json", op, local);
        if (!plat::WritePrivateFile(path.string(), text, why)) throw std::runtime_error(why);
        info.dumped += 1;
        return std::filesystem::absolute(path).string();
    } catch (const std::exception& e) {
        plat::log::Warn(std::string("Не записал пакет в файл: ") + e.what());
        return {};
    }
}
