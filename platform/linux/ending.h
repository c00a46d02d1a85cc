// What this header declared before it was split: for the files that still
// include it, until they include what they use (console.h, failure.h,
// keyboard.h, stdfds.h). Nothing new goes here.
#pragma once

#include "platform/console.h"
#include "platform/linux/console.h"
#include "platform/linux/failure.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/stdfds.h"
