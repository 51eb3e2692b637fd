// The host refusal an entry meets, answered by name.
//
// A host that does not serve the calling thread (another thread's host is
// the newest, or no host is left) refuses every host call of the module: a
// routine that answers a status answers kOtherThread or kNoHost, but a pool
// answers a null block and the font engine's memory fails, which the module
// turns into statuses of its own (kOutOfMemory, kFontEngine, or a setting
// not found). A refusal may begin anywhere in an entry. Every entry of the
// module's vectors that answers a status runs as `Refusing<entry>::call`:
// when it fails with a status that is not itself a refusal (nor no
// document or a document open already, answered before any host call), it
// asks the host once whether it serves the calling thread (a character-type query
// that changes nothing) and, if not, answers the host's refusal instead,
// and stores it as the document's failure status where it stored the
// derived one. Nothing is kept between calls and nothing shared is written:
// the module's entries may be called from several threads.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "binding/host_calls.h"
#include "writer/svg_dcb.h"

namespace zolpdsvg {

// Whether a host status refuses the call (no host serves the calling
// thread, or the task's host is not the current one).
constexpr bool is_host_refusal(int32_t status) {
  const auto masked = static_cast<int32_t>(static_cast<uint32_t>(status) & zolhost::kStatusMask);
  return masked == zolhost::kOtherThread || masked == zolhost::kNoHost || masked == zolhost::kHostNotCurrent;
}

// The host's refusal of the calling thread now: 0 when it serves it.
inline int32_t host_refusal_now() {
  int32_t information[3] = {0, 0, 0};
  const int32_t status = wztxtyp(0, information);
  return is_host_refusal(status) ? status : 0;
}

template <auto Entry>
struct Refusing;

template <typename R, typename... A, R (*Entry)(A...)>
struct Refusing<Entry> {
  static R call(A... args) {
    const int32_t derived = Entry(args...);
    if (derived >= 0 || is_host_refusal(derived) || derived == zolhost::kNoDocument ||
        derived == zolhost::kDocumentOpen)
      return derived;
    const int32_t refusal = host_refusal_now();
    if (refusal == 0) return derived;
    if constexpr (sizeof...(A) > 0) {
      using First = std::tuple_element_t<0, std::tuple<A...>>;
      if constexpr (std::is_same_v<First, zolhost::DeviceHandle*>) {
        SvgDCB* dcb = dcb_of(std::get<0>(std::forward_as_tuple(args...)));
        if (dcb != nullptr && dcb->writer.error == derived) dcb->writer.error = refusal;
      }
    }
    return refusal;
  }
};

}  // namespace zolpdsvg
