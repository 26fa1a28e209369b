#pragma once

#include "protocol/Requests.h"

#include <string>
#include <string_view>

class FPCommand00;

// What the article operations say to the printer's article table (command 107) and how they
// read its answers.

// The first enabled tax group, from the enabled-groups mask (command 83, reply field 1): the
// position of its first '1', counted from 0. Raises "Nije aktivna nijedna poreska grupa" when
// the mask has none; when the mask is missing because the exchange failed, raises that failure
// instead, so a loose cable is not taken for a printer without tax groups.
int FirstActiveTaxGroup(FPCommand00& record);

// The data that programs an article: "P", the group letter, the number, ",1.00,", the name.
std::string ArticleRecord(char groupLetter, int number, std::string_view name);
// The name the fill gives article n: "<n> Test artikal <n>".
std::string TestArticleName(int number);
// The name of the one article delete all leaves, number 1: the printer keeps at least one.
extern const char* const PlaceholderArticleName;

// One step of the walk through the table in number order ("F" for the first article, "N" for
// the next). The walk goes on only while the printer names an article numbered above the one
// before; a failed exchange, a lost printer or a printer that repeats itself ends it, so the
// walk cannot run forever.
enum class WalkStep { Article, End, Broken };
WalkStep StepArticleWalk(FPCommand00& record, const char* operation, int& lastNumber);

// The article list file: one line per article of the reply to "F"/"N" or "R", holding fields
// 1, 5, 2, 3 and 4 joined by commas, each as ArticleListValue writes it.
std::string ArticleListLine(FPCommand00& record);
// A value with a blank, a control character, a double quote or a comma goes between double
// quotes with its double quotes doubled; any other value, the empty one too, stays as it is.
std::string ArticleListValue(std::string_view value);
