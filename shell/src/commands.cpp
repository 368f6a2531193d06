// The thirteen native commands. Their arguments are read (command_args) on the calling
// (main) thread; file and log work runs on the file worker.

#include "commands.hpp"

#include "app_files.hpp"
#include "command_args.hpp"
#include "crash_page.hpp"
#include "log_record.hpp"
#include "serial_worker.hpp"
#include "server_address.hpp"
#include "stop_report.hpp"

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace quellor {
namespace {

using nlohmann::json;
using fw::CommandCall;

// The system the binary was built for, as the page's application information names it.
#if defined(__APPLE__)
constexpr std::string_view kOs = "macos";
#elif defined(_WIN32)
constexpr std::string_view kOs = "windows";
#elif defined(__linux__)
constexpr std::string_view kOs = "linux";
#else
constexpr std::string_view kOs = "unknown";
#endif

// Replies with the argument error when reading failed; true when it did.
template <class T>
bool rejected(CommandCall& call, const Read<T>& read) {
    if (const auto* error = std::get_if<ArgError>(&read)) {
        call.reject(error->text);
        return true;
    }
    return false;
}

void app_info(CommandCall& call) {
    const fw::AppContext& context = call.app().context();
    nlohmann::ordered_json info;
    info["productName"] = context.package_info.name;
    info["version"] = context.package_info.version.to_string();
    info["identifier"] = context.config.identifier;
    info["os"] = kOs;
    call.resolve(info);
}

void open_customer_display(CommandCall& call) {
    const fw::AppHandle app = call.app();
    // The keyboard stays with the till: a scan right after the display opens (or is shown
    // again) must reach the cart, so the display never takes the focus.
    if (auto window = app.get_window("customer_display")) {
        (void)window->show();
        call.resolve(nullptr);
        return;
    }
    auto built = fw::WindowBuilder(app, "customer_display", "index.html#customer-display")
                     .title("Quellor - شاشة العميل")
                     .inner_size(1024, 768)
                     .min_inner_size(640, 480)
                     .resizable(true)
                     .focused(false)
                     .on_other_monitor_than("main") // the customer's screen, when there is one
                     .share_process_with("main") // one web process for both windows saves memory
                     .crash_page(std::string(kCrashPageHtml))
                     .build();
    if (built) call.resolve(nullptr);
    else call.reject(built.error().message);
}

// The answer to a file command that finds the file worker's queue full.
constexpr std::string_view kFileWorkBusy = "too much file work is waiting; try again";

// Moves the call to the file worker, where `work` runs and answers it. Calls run there
// one at a time in the order they arrived, so a read sees every earlier write. When the
// worker's queue is full the call is refused at once instead. `bytes`: what the call
// carries into the queue.
template <class Work>
void on_worker(CommandCall& call, std::size_t bytes, Work work) {
    // Tasks must be copyable; the call itself can only move.
    auto shared = std::make_shared<CommandCall>(std::move(call));
    if (!blocking_work().post([shared, work = std::move(work)]() mutable { work(*shared); }, bytes)) {
        shared->reject(std::string(kFileWorkBusy));
    }
}

// About what a JSON value holds in memory: its texts and a little for every value.
std::size_t json_weight(const nlohmann::json& value) {
    constexpr std::size_t kPerValue = 16;
    if (value.is_string()) return kPerValue + value.get_ref<const std::string&>().size();
    std::size_t weight = kPerValue;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) weight += key.size() + json_weight(member);
    } else if (value.is_array()) {
        for (const auto& element : value) weight += json_weight(element);
    }
    return weight;
}

void read_settings(CommandCall& call) {
    on_worker(call, 0, [](CommandCall& call) {
        const auto dir = call.app().path().app_data_dir();
        const auto stored = dir ? read_settings_file(dir.value()) : std::nullopt;
        call.resolve(stored ? json(*stored) : json(nullptr));
    });
}

void write_settings(CommandCall& call) {
    const auto url = read_required_string(call.name(), call.body(), "webAppUrl");
    if (rejected(call, url)) return;
    auto normalised = normalize_server_address(std::get<std::string>(url));
    if (const auto* error = std::get_if<SettingsError>(&normalised)) {
        call.reject(std::string(settings_error_text(*error)));
        return;
    }
    const std::size_t bytes = std::get<std::string>(normalised).size();
    on_worker(call, bytes, [address = std::get<std::string>(std::move(normalised))](CommandCall& call) {
        const auto dir = call.app().path().app_data_dir();
        if (!dir) {
            call.reject(dir.error().message);
            return;
        }
        if (auto written = write_settings_file(dir.value(), address); !written) {
            call.reject(written.error().message);
            return;
        }
        call.resolve(address);
    });
}

void read_auth_session(CommandCall& call) {
    on_worker(call, 0, [](CommandCall& call) {
        const auto dir = call.app().path().app_data_dir();
        const auto stored = dir ? read_session_file(dir.value()) : std::nullopt;
        call.resolve(stored ? json(*stored) : json(nullptr));
    });
}

void write_auth_session(CommandCall& call) {
    auto session = read_required_string(call.name(), call.body(), "sessionJson");
    if (rejected(call, session)) return;
    const std::size_t bytes = std::get<std::string>(session).size();
    on_worker(call, bytes, [text = std::get<std::string>(std::move(session))](CommandCall& call) {
        const auto dir = call.app().path().app_data_dir();
        if (!dir) {
            call.reject(dir.error().message);
            return;
        }
        if (auto written = write_session_file(dir.value(), text); !written) {
            call.reject(written.error().message);
            return;
        }
        call.resolve(nullptr);
    });
}

void clear_auth_session(CommandCall& call) {
    on_worker(call, 0, [](CommandCall& call) {
        if (const auto dir = call.app().path().app_data_dir()) clear_session_file(dir.value());
        call.resolve(nullptr);
    });
}

void write_log(CommandCall& call) {
    auto record = read_log_record_arg(call.name(), call.body(), "record");
    if (rejected(call, record)) return;
    LogRecordIn& in = std::get<LogRecordIn>(record);
    const std::size_t bytes =
        in.message.size() + (in.request_id ? in.request_id->size() : 0) + json_weight(in.fields);
    // Redaction and composition run on the records' worker; a record that finds its queue
    // full is dropped and counted, and the page's call still succeeds: a log record never
    // fails its caller.
    if (!log_work().post([in = std::move(in)] { log_write(in); }, bytes)) fw::log::count_dropped(1);
    call.resolve(nullptr);
}

void print_raw(CommandCall& call) {
    const auto data = read_byte_array(call.name(), call.body(), "data");
    if (rejected(call, data)) return;
    call.resolve(nullptr); // no printer is driven from the shell
}

void open_cash_drawer(CommandCall& call) {
    const auto printer = read_optional_string(call.name(), call.body(), "printerName");
    if (rejected(call, printer)) return;
    call.resolve(nullptr); // no drawer is driven from the shell
}

// The main window's page tells which sales it holds in memory only whenever that changes: a
// stop signal that also ends its web process (Ctrl-C in a terminal reaches the whole process
// group) can still name them.
void note_memory_only_sales(CommandCall& call) {
    auto keys = read_string_array(call.name(), call.body(), "keys");
    if (rejected(call, keys)) return;
    if (call.window_label() == "main") remember_memory_only_sales(std::move(std::get<std::vector<std::string>>(keys)));
    call.resolve(nullptr);
}

struct Command {
    std::string_view name;
    void (*run)(CommandCall&);
};

constexpr std::array<Command, 14> kCommands{{
    {"app_info", app_info},
    {"log_write", write_log},
    {"list_printers", [](CommandCall& call) { call.resolve(json::array()); }},
    {"print_raw", print_raw},
    {"open_cash_drawer", open_cash_drawer},
    {"check_update",
     [](CommandCall& call) {
         call.resolve(nlohmann::ordered_json::parse(R"({"available":false,"version":null,"date":null,"body":null})"));
     }},
    {"install_update", [](CommandCall& call) { call.resolve(nullptr); }},
    {"open_customer_display", open_customer_display},
    {"read_settings", read_settings},
    {"write_settings", write_settings},
    {"read_auth_session", read_auth_session},
    {"write_auth_session", write_auth_session},
    {"clear_auth_session", clear_auth_session},
    {"note_memory_only_sales", note_memory_only_sales},
}};

} // namespace

bool dispatch_command(fw::CommandCall call) {
    for (const Command& command : kCommands) {
        if (command.name == call.name()) {
            command.run(call);
            return true;
        }
    }
    return false;
}

} // namespace quellor
