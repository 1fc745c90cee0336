// The command-line options of vk40sim's link side.
#pragma once

#include "linkPeer.h"

// Their lines of the usage text.
extern const char* const kLinkOptionsUsage;

// Reads the option at argv[i] (and its value, moving i past it) into `options`. False
// when argv[i] is not a link option or its value is missing or bad.
bool parseLinkOption(int argc, char** argv, int& i, LinkPeer::Options& options);
