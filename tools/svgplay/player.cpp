// The player: sets up the host, loads the module, replays every call and
// reports its answer.
#include "player.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "host/status.h"
#include "host_control_blocks.h"
#include "host_files.h"
#include "host_link_areas.h"
#include "host_options.h"
#include "host_registry.h"
#include "host_transcoders.h"
#include "player_state.h"

namespace svgplay {

namespace replay {

int Player::run() {
  for (const std::string& file : options_.registries) {
    std::string error;
    if (!load_registry_file(host_, file, &error)) {
      std::fprintf(err_, "svgplay: %s\n", error.c_str());
      return kExitScriptError;
    }
  }
  for (const auto& [number, value] : options_.options) apply_option(host_, number, value);
  if (!options_.encoding.empty()) {
    const int32_t encoding = encoding_by_name(options_.encoding);
    if (encoding == 0) {
      std::fprintf(err_, "svgplay: the host knows no text encoding '%s'\n", options_.encoding.c_str());
      return kExitScriptError;
    }
    host_.set_session_encoding(encoding);
  }
  const std::string printer = printer_name(host_, options_.printer);
  print_options(host_).printer = printer;
  const std::string output =
      options_.output.empty() ? default_output(host_, printer, script_.source) : options_.output;
  output_ = std::filesystem::absolute(output).lexically_normal().string();

  const std::string module = options_.module_path.empty() ? ModuleLoader::default_path() : options_.module_path;
  if (!loader_.load(host_, module)) {
    std::fprintf(err_, "svgplay: %s\n", loader_.error().c_str());
    return kExitDriverFailure;
  }
  task_ = std::make_unique<Task>(&host_, "SVGPLAY");
  device_ = std::make_unique<Device>(*task_, printer);
  handle_ = device_->handle();
  set_output_path(host_, *device_, output_);

  // The picture record the page entries read, with the options that let a
  // page's description through.
  ControlBlocks& blocks = host_.control_blocks();
  int32_t slot = 0;
  ControlBlockAnchor* owner = nullptr;
  if (blocks.find(blocks.default_anchor(), kTokenGcbGsublib, &slot, &owner) == kOk)
    gsublib_ = static_cast<GsublibRecord*>(blocks.record(owner != nullptr ? owner : blocks.default_anchor(), slot));
  else
    gsublib_ = blocks.install_gsublib(kTokenGcbGsublib);
  picture_ = &host_.state<PictureTexts>();
  picture_->options.page_flags = kCopyPageDescription;
  if (gsublib_ != nullptr) gsublib_->options = &picture_->options;
  // The script's link areas reach the driver as the picture's data set.
  if (gsublib_ != nullptr) attach_link_area_data_set(host_, gsublib_->picture);

  bool failed_any = false;
  for (const Call& call : script_.calls) {
    flush_host_lines();
    Answer answer;
    try {
      answer = perform(call);
    } catch (const TaskExit& exit) {
      flush_host_lines();
      std::fprintf(err_, "%s: %s: the driver ended the task with status %s: %s\n", where(call).c_str(),
                   call.spec->name, hex(exit.status).c_str(), status_text(exit.status).c_str());
      return kExitDriverFailure;
    } catch (const ReplayError& error) {
      flush_host_lines();
      std::fprintf(err_, "%s:%d:%d: %s\n", script_.source.c_str(), call.line, error.column, error.message.c_str());
      return kExitScriptError;
    } catch (const std::exception& error) {
      flush_host_lines();
      std::fprintf(err_, "%s: %s: the host stopped the replay: %s\n", where(call).c_str(), call.spec->name,
                   error.what());
      return kExitDriverFailure;
    }
    flush_host_lines();
    const bool failure = answer.has_status && failed(answer.status);
    if (options_.trace && !failure) {
      std::fprintf(err_, "%s: %s -> %s\n", where(call).c_str(), call.spec->name,
                   answer.has_status ? hex(answer.status).c_str() : "done");
    }
    if (failure) {
      std::fprintf(err_, "%s: %s answered %s: %s\n", where(call).c_str(), call.spec->name, hex(answer.status).c_str(),
                   status_text(answer.status).c_str());
      failed_any = true;
      if (!options_.keep_going) return kExitDriverFailure;
    }
    if (call.spec->id == CallId::Open && answer.has_status && answer.status == kOk) opened_ = true;
    if (call.spec->id == CallId::Close && answer.has_status && answer.status == kOk) {
      closed_ = true;
      if (options_.after_close) options_.after_close(call, output_);
    }
  }
  flush_host_lines();
  if (failed_any) return kExitDriverFailure;
  struct stat info{};
  if (closed_ && ::stat(output_.c_str(), &info) == 0) {
    std::fprintf(out_, "svgplay: wrote %s (%lld bytes)\n", output_.c_str(), static_cast<long long>(info.st_size));
  } else if (opened_ && !closed_) {
    std::fprintf(err_, "svgplay: warning: the script opened a document and did not close it\n");
  }
  return kExitOk;
}

void Player::flush_host_lines() {
  for (; log_seen_ < host_.log().size(); ++log_seen_) std::fprintf(err_, "host: %s\n", host_.log()[log_seen_].c_str());
  for (; messages_seen_ < host_.messages().size(); ++messages_seen_)
    std::fprintf(err_, "%s\n", host_.messages()[messages_seen_].text.c_str());
  for (; trace_seen_ < host_.trace().size(); ++trace_seen_)
    if (options_.trace) std::fprintf(err_, "trace: %s\n", host_.trace()[trace_seen_].c_str());
}

}  // namespace replay

int play(zolhost::Host& host, const Script& script, const PlayOptions& options, std::FILE* out, std::FILE* err) {
  replay::Player player(host, script, options, out, err);
  const int status = player.run();
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace svgplay
