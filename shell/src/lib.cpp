#include "lib.hpp"

#include "app_files.hpp"
#include "commands.hpp"
#include "serial_worker.hpp"
#include "scan_bridge_js.hpp"
#include "fw/single_instance.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace quellor {

bool StderrLogger::enabled(const fw::log::Metadata& metadata) const {
    return fw::log::passes(metadata.level, max_level_);
}

void StderrLogger::log(const fw::log::Record& record) const {
    if (!fw::log::passes(record.metadata.level, max_level_)) return;
    const std::string_view level = fw::log::level_name(record.metadata.level);
    const std::string_view target = record.metadata.target;
    const std::string_view message = record.message;
    // One formatted write under the stream's own lock keeps concurrent lines whole.
    if (message.find('\0') == std::string_view::npos) {
        std::fprintf(stderr, "[%.*s] %.*s %.*s\n", static_cast<int>(level.size()), level.data(),
                     static_cast<int>(target.size()), target.data(), static_cast<int>(message.size()), message.data());
        return;
    }
    flockfile(stderr);
    std::fprintf(stderr, "[%.*s] %.*s ", static_cast<int>(level.size()), level.data(), static_cast<int>(target.size()),
                 target.data());
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    funlockfile(stderr);
}

fw::Result<> setup_app(const fw::AppHandle& app) {
    if (fw::log::enabled(fw::log::Level::Info)) {
        fw::log::dispatch(fw::log::Record{{fw::log::Level::Info, kLibTarget},
                                          "launching native Quellor desktop workstation",
                                          kLibTarget,
                                          "src/lib",
                                          115});
    }
    // A write cut short by a kill leaves its temporary file, which may hold a session:
    // cleared first thing, on the file worker, before any call from the page.
    blocking_work().post([app] {
        if (const auto dir = app.path().app_data_dir()) remove_stale_temporary_files(dir.value());
    });
    auto window = fw::WindowBuilder(app, "main", "index.html")
                      .title("Quellor")
                      .inner_size(1280, 820)
                      .min_inner_size(940, 600)
                      .resizable(true)
                      .center()
                      .initialization_script(std::string(kScanBridgeScript))
                      .build();
    if (!window) return window.error();
    return {};
}

void focus_main_window(const fw::AppHandle& app, std::vector<std::string>, std::string) {
    if (auto window = app.get_window("main")) {
        (void)window->set_focus();
    }
}

namespace {

struct ContextThread {
    fw::AssetTable assets;
    std::optional<fw::AppContext> context;
    std::string failure;
};

void* build_context_on_thread(void* data) {
    auto& job = *static_cast<ContextThread*>(data);
    try {
        job.context.emplace(build_app_context(job.assets));
    } catch (const std::exception& error) {
        job.failure = error.what();
    } catch (...) {
        job.failure = "an unknown error";
    }
    return nullptr;
}

// The context is large; it is built on its own thread with an 8 MiB stack.
fw::AppContext build_context_off_main(fw::AssetTable assets) {
    ContextThread job{assets, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
    pthread_t thread;
    if (const int error = pthread_create(&thread, &attributes, build_context_on_thread, &job); error != 0) {
        pthread_attr_destroy(&attributes);
        fw::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error) + " (os error " +
                  std::to_string(error) + ")");
    }
    pthread_attr_destroy(&attributes);
    pthread_setname_np(thread, "gen-app-context");
    if (const int error = pthread_join(thread, nullptr); error != 0) {
        fw::fatal(std::string("failed to join the application context thread: ") + std::strerror(error) +
                  " (os error " + std::to_string(error) + ")");
    }
    if (!job.context) {
        std::fprintf(stderr, "thread 'gen-app-context' failed: %s\n", job.failure.c_str());
        fw::fatal("the generated application context failed during its creation");
    }
    return std::move(*job.context);
}

} // namespace

void run() { run_with({}); }

void run_with(RunHooks hooks) {
    if (fw::log::set_logger(std::make_unique<StderrLogger>(fw::log::LevelFilter::Info))) {
        fw::log::set_max_level(fw::log::LevelFilter::Info);
    }

    fw::Builder builder = fw::Builder::default_builder();
    auto guard = fw::single_instance_plugin(focus_main_window);
    if (!guard) fw::fatal("valid plugin: " + guard.error().message);
    builder.plugin(std::move(guard.value()));
    if (hooks.on_command) {
        builder.invoke_handler([observe = std::move(hooks.on_command)](fw::CommandCall call) {
            observe(call);
            return dispatch_command(std::move(call));
        });
    } else {
        builder.invoke_handler(dispatch_command);
    }
    builder.setup(setup_app);
    if (hooks.after_setup) builder.on_ready(std::move(hooks.after_setup));

    fw::AppContext context = build_context_off_main(built_in_asset_table());
    auto app = std::move(builder).build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "Quellor exited with an error: %s\n", app.error().message.c_str());
        std::fflush(stderr);
        std::_Exit(2); // no static destructors under the threads that building started
    }
    app.value().run();
}

} // namespace quellor
