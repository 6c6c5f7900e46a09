// An include hidden behind a comment on its own line: the floors check
// must still see that it points up.
/* x */ #include "../../driver/api.h"
