// The cards of a PDF job and the text each takes from its pages' escape lines: a
// card is one page, or with two-sided printing a front page and the page after it.
#pragma once

#include <string>
#include <vector>

#include "pdf/pdf_document.h"

struct KavriCardText {
    int card = 0;      // 1-based
    int firstPage = 0; // 1-based page of its front
    int pages = 0;     // its pages in the document: 1, or 2 for a two-sided card
    // The document's text of tracks 1..3 (after the selector); empty: none.
    std::u32string track[3];
    int trackPage[3] = {0, 0, 0}; // 1-based page the text came from; 0: none
    // Each side's metadata lines, whole ("~d..."), in page order.
    std::vector<std::u32string> metadata[2];
};

// 'kavriCardTexts()' - The cards of a document whose pages have these escape lines, with
// sidesPerCard pages a card (1 or 2).  A track given twice on one card keeps its first text;
// each repeat adds a line to *notes (without the text).
std::vector<KavriCardText> kavriCardTexts(const std::vector<std::vector<KavriEscapeLine>> &pages, int sidesPerCard,
                                          std::vector<std::string> *notes);

// 'kavriCardTracksInfo()' - "Card N: document tracks 1 (76 characters), 2 (37 characters)" or
// "Card N: no document tracks": which tracks the document gave, never their text.
std::string kavriCardTracksInfo(const KavriCardText &card);
