/* Resource identifiers, shared by resources.rc and the code. */
#ifndef KVT_GUI_WIN32_RESOURCE_IDS_H_
#define KVT_GUI_WIN32_RESOURCE_IDS_H_

#define KVT_ICON_APP 1
/* The tool-bar glyphs are bitmaps named after their XPM files. */

#endif /* KVT_GUI_WIN32_RESOURCE_IDS_H_ */
