// The command tail, as DOS gives it. Private to the DOS platform.
#pragma once

// Copies the tail out of the program segment prefix and divides it into
// arguments. Called first thing: the prefix is also the first transfer area
// of any search.
void takeCommandTail();
