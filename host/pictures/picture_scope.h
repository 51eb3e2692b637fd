// Which documents the picture a program describes belongs to (its page
// names and descriptions, host_pictures.h, and its hot spots,
// host_link_areas.h).
//
// The host's picture: what a program gives while documents of the host are
// open belongs to them, and what it gives while none is open belongs to the
// next document whose opening begins, whether that opening succeeds or
// fails (the module counts each opening in the device record's `openings`,
// records.h, which the host gathers: HostDevice::take_openings). So a
// document that failed at its opening (out of memory, say) takes what was
// given for it with it, and the next document takes none of it.
//
// Documents are numbered as they begin, each above every document and
// every opening counted before it; what is given is numbered too: with
// documents open, by the newest (theirs), with none, by the next. A
// document reads of the host's picture only what is numbered from its own
// number on: one that begins while no other document of the host is open
// reads the host's records themselves; one that begins while others are
// open reads a view of them of its own (the device record's
// `picture_library`, until the device's next document begins alone or the
// device goes): the same texts and hot spots, less those numbered below
// it, so that what was given for the documents open before it stays
// theirs.
//
// What no document can take any more goes: each time a document begins
// and each time a program gives something, the host lets go of what is
// numbered below the first document still open (with none open, below the
// next). So the host keeps what the documents open at once need, however
// they overlap and however many it serves, and a program clears nothing.
//
// A device's own picture (the Device calls of host_pictures.h and
// host_link_areas.h; device_pictures.cpp): what a program gives for the
// device while its document is open belongs to that document, and while
// none is open to its next opening's. When a new document of the device
// begins, what was given for its earlier documents (and openings) goes. A
// document is told from the next by the pool serial of its driver control
// block (the device record's `dcb`, Pool::block_serial), which no later
// block of the task's pool repeats, though its address may; its number is
// above the openings counted on its device before it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host_pictures.h"

namespace zolhost {

class Host;
class HostDevice;
struct DevicePicture;
struct DataSetBox;
struct LinkArea;
struct PictureRecord;

// The number of the first document that what a program gives now belongs
// to (above); what no open document can take any more goes first.
int64_t picture_owner(Host& host);

// The numbering of the documents of the host's picture and of a device's
// (above), from the openings counted (`openings`) and the number of the
// last document that began (`numbered`): the number of a document that
// begins now (its own opening counted), and the least number the next
// document to begin takes (its opening not counted yet).
inline int64_t begun_number(int64_t openings, int64_t numbered) {
  return openings > numbered ? openings : numbered + 1;
}
inline int64_t next_number(int64_t openings, int64_t numbered) {
  return (openings > numbered ? openings : numbered) + 1;
}

// Gathers the openings the module noted on the host's devices since the
// last look (each device's HostDevice::openings; those of devices reading
// the host's picture count for it too).
void gather_openings(Host& host);

// A document of the host begins (the driver asked for its temporary file)
// on `device` (null: the host did not see which). Only documents that read
// the host's picture count here (one of a device with a picture of its own
// takes nothing of the host's): it is numbered; with others open, it is
// given a view of the host's picture (above); what no open document can
// take goes. Each device of the host with a picture of its own whose
// document is new (device_documents_begin) is told too.
void document_begins(Host& host, HostDevice* device);
// The device goes, on the thread the host serves: its view of the host's
// picture with it.
void drop_picture_view(Host& host, const HostDevice& device);

// Puts a text (at most the record's room, checked by the caller) into the
// picture texts' record of it (`own`), and that record into the picture
// record's field for it (`field`); none: the field is null. The host's
// picture and a device's both keep their texts so.
template <typename Record>
void put_picture_text(PictureRecord& picture, PictureTexts& texts, std::optional<std::string_view> text,
                      Record PictureTexts::*own, Record* PictureRecord::*field) {
  picture.*field = nullptr;
  if (!text) return;
  Record& record = texts.*own;
  record = Record{};
  if constexpr (requires { record.has_name; }) record.has_name = 1;
  record.length = static_cast<int16_t>(text->size());
  if (!text->empty()) std::memcpy(record.text, text->data(), text->size());
  picture.*field = &record;
}

// The picture's name and description that `texts` holds go (`name`,
// `description`): the name field is null, the description an empty one, as
// a page without a description is handed.
void drop_picture_texts(PictureRecord& picture, PictureTexts& texts, bool name, bool description);

// The parts of the picture that go (host_link_areas.cpp, host_pictures.cpp):
// what was given for a document numbered below `first`.
void drop_link_areas_before(Host& host, int64_t first);
void drop_page_texts_before(Host& host, int64_t first);
// Removes the areas given for a document numbered below `first` (`owners`
// in step with `areas`); an emptied list gives its memory back. True when
// any went.
bool drop_areas_before(std::vector<LinkArea>& areas, std::vector<int64_t>& owners, int64_t first);

// ------------------------------------------------- the devices' pictures

// The device's own picture, or null (a friend of HostDevice, zolhost.h).
std::shared_ptr<DevicePicture>& device_picture(HostDevice& device);
// For each device of the host with a picture of its own whose open
// document the picture has not seen yet: that document began, and what
// was given for the device's earlier documents goes (the devices are read under
// Host::devices_lock).
void device_documents_begin(Host& host);
// The device goes, on the thread the host serves: its picture's data set
// with it.
void drop_device_picture(Host& host, DevicePicture& picture);

// A link-area data set of its own for a device's picture record, with its
// own reader, reading all of `store` (LinkAreaPasses apply to the host's
// data set only), or, with no store, the host's store less the areas given
// for documents numbered below `first` (a view of the host's picture,
// read as the host's data set is); it lives until detached or the host
// goes.
DataSetBox* attach_device_data_set(Host& host, PictureRecord* picture, const std::vector<LinkArea>* store,
                                   int64_t first = 0);
// The document number an area of the host's store belongs to from (0 when
// the store does not say).
int64_t link_area_owner(Host& host, size_t place);
void detach_device_data_set(Host& host, DataSetBox* data_set);

}  // namespace zolhost
