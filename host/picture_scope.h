// Which documents the picture a program describes belongs to (its page
// names and descriptions, host_pictures.h, and its hot spots,
// host_link_areas.h): what a program gives while documents of the host are
// open belongs to them, and what it gives while none is open belongs to the
// next document that begins. When a document begins and no other document
// of the host is open, what was given for the documents before it goes: no
// document sees another's pictures, and the host keeps no more of them than
// the documents open need, however many documents it serves.
#pragma once

#include <cstdint>

namespace zolhost {

class Host;

// The number of the first document that what a program gives now belongs
// to (documents are counted as they begin, from 1).
int64_t picture_owner(Host& host);

// A document of the host begins (the driver asked for its temporary file).
// With no other document of the host open, the link areas and page texts
// given for documents begun before it go.
void document_begins(Host& host);

// The parts of the picture that go (host_link_areas.cpp, host_pictures.cpp):
// what was given for a document numbered below `first`.
void drop_link_areas_before(Host& host, int64_t first);
void drop_page_texts_before(Host& host, int64_t first);

}  // namespace zolhost
