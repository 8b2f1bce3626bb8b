// "ui/..." is found beside this file before below src/.
#include "page_image.h"

#include "ui/image_view.h"
