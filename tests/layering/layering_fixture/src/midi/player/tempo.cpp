// <sys/...> is the system's: src/ has no sys folder.
#include <sys/types.h>
#include <vector>
#include <model/lanes.h>
#include <view/zoom_steps.h>
