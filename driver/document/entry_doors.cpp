// The door (entry_door.h) made for every entry the tables hold
// (binding/entry_vectors.cpp), here in the top layer, which may call each
// entry and the door's rule below it. An entry the tables name and this
// leaves out fails to link.
#include "document/entry_door.h"

namespace zolpdsvg {

template struct Refusing<&yuggeom>;
template struct Refusing<&yugorgn>;
template struct Refusing<&yugeras>;
template struct Refusing<&yugflsh>;
template struct Refusing<&yugfesl>;
template struct Refusing<&yugback>;
template struct Refusing<&yugsclr>;
template struct Refusing<&yugmode>;
template struct Refusing<&yugstyl>;
template struct Refusing<&yugclip>;
template struct Refusing<&yugfont>;
template struct Refusing<&yugqfat>;
template struct Refusing<&yugdot>;
template struct Refusing<&yugmove>;
template struct Refusing<&yugdraw>;
template struct Refusing<&yugline>;
template struct Refusing<&yugrect>;
template struct Refusing<&yugarc>;
template struct Refusing<&yugpie>;
template struct Refusing<&yugtext>;
template struct Refusing<&yugpblt>;
template struct Refusing<&yugdagg>;
template struct Refusing<&yugudwag>;
template struct Refusing<&yugudbag>;
template struct Refusing<&yugudmag>;
template struct Refusing<&yugudjag>;
template struct Refusing<&yugbime>;
template struct Refusing<&yugwime>;
template struct Refusing<&yuggpre>;
template struct Refusing<&yugdqch>;
template struct Refusing<&yugdgtf>;
template struct Refusing<&yugdgft>;
template struct Refusing<&yugdlrg>;
template struct Refusing<&yugdfrg>;
template struct Refusing<&yugdmcl>;
template struct Refusing<&yugdqcl>;
template struct Refusing<&yugdlcl>;
template struct Refusing<&yugdfrf>;
template struct Refusing<&yugdfft>;
template struct Refusing<&yugdrcl>;
template struct Refusing<&yugdqft>;
template struct Refusing<&yugdtxs>;
template struct Refusing<&yugudsim>;
template struct Refusing<&yugqtbp>;
template struct Refusing<&yuguime>;
template struct Refusing<&yugsime>;
template struct Refusing<&yuguapnt>;
template struct Refusing<&yugualin>;
template struct Refusing<&yuguabox>;
template struct Refusing<&yuguaarc>;
template struct Refusing<&yuguenda>;
template struct Refusing<&yugufagg>;
template struct Refusing<&yugugbox>;

}  // namespace zolpdsvg
