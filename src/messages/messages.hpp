#pragma once
// Every text the user sees, plain from the end of module start-up on and read-only
// afterwards. The capacity of each is exactly the length of its stored text.

#include "platform/files/short_string.hpp"

namespace rewrap::messages {

using platform::ShortString;

// In catalogue order: the order in which the texts are stored and unscrambled.
extern ShortString<25> MSG_QUIT_1;
extern ShortString<35> MSG_QUIT_2;
extern ShortString<33> MSG_QUIT_3;
extern ShortString<22> MSG_TITLE_CAPTION;
extern ShortString<68> MSG_TITLE_BOX_1;
extern ShortString<68> MSG_TITLE_BOX_2;
extern ShortString<68> MSG_TITLE_BOX_3;
extern ShortString<68> MSG_TITLE_BOX_4;
extern ShortString<68> MSG_TITLE_BOX_5;
extern ShortString<15> MSG_VERSION_LABEL;
extern ShortString<70> MSG_TITLE_TEXT_1;
extern ShortString<72> MSG_TITLE_TEXT_2;
extern ShortString<71> MSG_TITLE_TEXT_3;
extern ShortString<74> MSG_TITLE_TEXT_4;
extern ShortString<66> MSG_TITLE_TEXT_5;
extern ShortString<71> MSG_TITLE_TEXT_6;
extern ShortString<29> MSG_TITLE_TEXT_7;
extern ShortString<77> MSG_TITLE_FOOT_1;
extern ShortString<77> MSG_TITLE_FOOT_2;
extern ShortString<24> MSG_TITLE_FOOT_3;
extern ShortString<25> MSG_TITLE_NOTE;
extern ShortString<22> MSG_KEY_PROMPT_ENTER;
extern ShortString<19> MSG_KEY_PROMPT_F1;
extern ShortString<19> MSG_KEY_PROMPT_F2;
extern ShortString<19> MSG_KEY_PROMPT_F3;
extern ShortString<19> MSG_KEY_PROMPT_F4;
extern ShortString<19> MSG_KEY_PROMPT_F5;
extern ShortString<19> MSG_KEY_PROMPT_F6;
extern ShortString<19> MSG_KEY_PROMPT_F7;
extern ShortString<19> MSG_KEY_PROMPT_F8;
extern ShortString<19> MSG_KEY_PROMPT_F9;
extern ShortString<20> MSG_KEY_PROMPT_F10;
extern ShortString<8> MSG_KIND_DOS;
extern ShortString<15> MSG_KIND_DOS_UTF8;
extern ShortString<9> MSG_KIND_UNIX;
extern ShortString<16> MSG_KIND_UNIX_UTF8;
extern ShortString<13> MSG_KIND_MARKDOWN;
extern ShortString<20> MSG_KIND_MARKDOWN_UTF8;
extern ShortString<8> MSG_PAGE_FILES;
extern ShortString<2> MSG_PAGE_NAME_GAP;
extern ShortString<3> MSG_PAGE_KIND;
extern ShortString<8> MSG_PAGE_WIDTH;
extern ShortString<11> MSG_PAGE_REPLACES;
extern ShortString<9> MSG_PAGE_BACKUP;
extern ShortString<10> MSG_PAGE_BACKUPS;
extern ShortString<28> MSG_DOS_TOO_OLD;
extern ShortString<34> MSG_HELP_1;
extern ShortString<76> MSG_HELP_2;
extern ShortString<69> MSG_HELP_3;
extern ShortString<65> MSG_HELP_4;
extern ShortString<53> MSG_HELP_5;
extern ShortString<58> MSG_HELP_UNIX;
extern ShortString<57> MSG_HELP_DOS;
extern ShortString<74> MSG_HELP_FILTER;
extern ShortString<45> MSG_HELP_6;
extern ShortString<59> MSG_HELP_7;
extern ShortString<18> MSG_ERROR_PREFIX;
extern ShortString<25> MSG_ERROR_1;
extern ShortString<17> MSG_ERROR_2;
extern ShortString<14> MSG_ERROR_3;
extern ShortString<15> MSG_ERROR_4;
extern ShortString<46> MSG_ERROR_5;
extern ShortString<69> MSG_DASH_WORD;
extern ShortString<22> MSG_REFUSED_FOLDER;
extern ShortString<16> MSG_REFUSED_UNREADABLE;
extern ShortString<30> MSG_REFUSED_NO_NEW_FILE;
extern ShortString<5> MSG_NAME_AND;
extern ShortString<25> MSG_SHARED_BACKUP;
extern ShortString<37> MSG_REFUSED_STRANGERS_BACKUP;
extern ShortString<35> MSG_STOPPED_RUN_ORIGINAL;
extern ShortString<20> MSG_STOPPED_RUN_NEW;
extern ShortString<22> MSG_NOT_REGULAR;
extern ShortString<33> MSG_HELD_BY_RUN;
extern ShortString<21> MSG_CANNOT_REPLACE;
extern ShortString<14> MSG_BACKUP_FOLDER;
extern ShortString<15> MSG_BACKUP_READ_ONLY;
extern ShortString<36> MSG_BACKUP_HELD;
extern ShortString<15> MSG_NAMED_TWICE;
extern ShortString<6> MSG_FILES_DONE;
extern ShortString<12> MSG_FILES_STOPPED;
extern ShortString<13> MSG_FILES_UNTOUCHED;
extern ShortString<2> MSG_NAME_SEPARATOR;
extern ShortString<41> MSG_NOT_TEXT;
extern ShortString<14> MSG_PROCESSING;
extern ShortString<6> MSG_DONE;
extern ShortString<10> MSG_SUMMARY_1;
extern ShortString<10> MSG_SUMMARY_2;
extern ShortString<17> MSG_SUMMARY_3;
extern ShortString<18> MSG_SUMMARY_4;
extern ShortString<13> MSG_SUMMARY_REPLACED_1;
extern ShortString<14> MSG_SUMMARY_REPLACED_2;
extern ShortString<4> MSG_BACKUP_EXT;
// The version is written directly after this text and MSG_BANNER_TAIL directly after the version,
// so any blanks between them must be part of the texts.
extern ShortString<7> MSG_BANNER_NAME;
extern ShortString<31> MSG_BANNER_TAIL;
extern ShortString<46> MSG_BANNER_LINE_2;

}  // namespace rewrap::messages
