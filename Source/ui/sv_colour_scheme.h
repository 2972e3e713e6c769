/*
 * Lists the paint colours once as a macro and derives from that list both plain variables and a
 * table that reaches the same variables by name. Painting code reads the variables, while scheme
 * loading walks the table. applyColourScheme() passes the text of each matching property through
 * parseSchemeColourText() and writes the result through the entry's pointer, so the next paint
 * sees it without any copying or lookup. Before that, registerSchemeColour() has stored each
 * default and added its row. The table is handed out const, which protects its rows and order but
 * not the colours, as these stay writable through the pointers.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    Every named colour the application paints with, as X (name, default AARRGGBB), in the order
    in which the colours are registered and listed in the colour editor.

    This is the only place where the names and defaults are written: the colour variables, the
    table and the Dark scheme file all follow it. The names are what scheme files key on, so they
    stay exactly as they are, odd spellings included (packBuyButtonBgInctive, dragableBars,
    editorToolbarCallToActionButtontopBg): renaming one silently drops it from every saved scheme.
    New colours go at the end of their group and must also be added to the scheme files.
*/
#define SV_SCHEME_COLOURS(X)                                                                                 \
    X (tagInstrument, 0xFFDEE350)                                                                            \
    X (tagGenre, 0xFFF883FF)                                                                                 \
    X (tagFormat, 0xFF83E8FF)                                                                                \
    X (tagLabelAndKey, 0xFF21BBEF)                                                                           \
    X (tagContentType, 0xFF50E3C2)                                                                           \
    X (tagUser0, 0xFFDEE350)                                                                                 \
    X (tagUser1, 0xFFDEE350)                                                                                 \
    X (tagUser2, 0xFFDEE350)                                                                                 \
    X (tagUnknown, 0xFFFF00FF)                                                                               \
    X (preferencesSliderColour, 0xFF85D6FF)                                                                  \
    X (preferencesBg, 0xFF3D454F)                                                                            \
    X (preferencesOuterBg, 0xFF202020)                                                                       \
    X (preferencesTrackColour, 0x66272B2D)                                                                   \
    X (preferencesCloseButtonBg, 0xFFFFC708)                                                                 \
    X (preferencesCloseButtonFg, 0xFF272B2D)                                                                 \
    X (preferencesPropertyBg, 0xFF565F66)                                                                    \
    X (preferencesPropertyTitleText, 0xFFB3C2CA)                                                             \
    X (preferencesPropertyEnabledText, 0xFFFFFFFF)                                                           \
    X (preferencesPropertyDisabledText, 0xFFB3C2CA)                                                          \
    X (preferencesPropertyAccentText, 0xFF33B9EA)                                                            \
    X (preferencesToggleOff, 0xFF565F66)                                                                     \
    X (preferencesToggleOn, 0xFFFFC708)                                                                      \
    X (preferencesToggleBorder, 0xFF272B2D)                                                                  \
    X (preferencesVersionText, 0xFF818181)                                                                   \
    X (preferencesScrollBar, 0xFF565F66)                                                                     \
    X (preferencesTextButtonBg, 0xFF3F484F)                                                                  \
    X (preferencesTabText, 0xFFFFFFFF)                                                                       \
    X (preferencesShortcutText, 0xFFFFFFFF)                                                                  \
    X (sidebarHeading, 0xFFFFFFFF)                                                                           \
    X (attribSidebarLabel, 0xFFC9DAE3)                                                                       \
    X (sidebarHeadingTitle, 0xFFFFFFFF)                                                                      \
    X (sidebarHeadingBg, 0xFF313944)                                                                         \
    X (sidebarElektronRoundedPanelBg, 0xFF2C2D2E)                                                            \
    X (sidebarElektronTabBg, 0xFF191C1F)                                                                     \
    X (sidebarElektronListBg, 0xFF1E1E20)                                                                    \
    X (sidebarElektronListSelectedBg, 0xFF48484C)                                                            \
    X (sidebarElektronListBgHover, 0xFF000000)                                                               \
    X (sidebarElektronListFg, 0xFFB5B5B5)                                                                    \
    X (sidebarElektronListIconFg, 0xFF85D6FF)                                                                \
    X (sidebarElektronButtonBg, 0xFF454545)                                                                  \
    X (sidebarElektronButtonFg, 0xFFFFFFFF)                                                                  \
    X (sidebarElektronTrackBg, 0xFF4C5767)                                                                   \
    X (sidebarElektronTrackFg, 0xFFFFFFFF)                                                                   \
    X (sidebarElektronTrackRamFg, 0xFF707070)                                                                \
    X (sidebarElektronRamUsedTickFg, 0xFFE8C852)                                                             \
    X (sidebarElektronSlotNumberFg, 0xFF626769)                                                              \
    X (collectionsSidebarSelectedItemBg, 0xFF4A5968)                                                         \
    X (collectionsSidebarSelectedItemHeadingText, 0xFFFFFFFF)                                                \
    X (collectionsSidebarSelectedItemText, 0xFFFFFFFF)                                                       \
    X (collectionsSidebarUnselectedItemBg, 0xFF191C1F)                                                       \
    X (collectionsSidebarUnselectedItemHeadingText, 0xFFFFFFFF)                                              \
    X (collectionsSidebarUnselectedItemText, 0xFFBABABA)                                                     \
    X (collectionsSidebarTabTextSelected, 0xFF85D6FF)                                                        \
    X (collectionsSidebarTabTextDisabled, 0xFF808080)                                                        \
    X (collectionsSidebarTabTextUnselected, 0xFFFFFFFF)                                                      \
    X (collectionsSidebarUnfavouritePackButtonBackground, 0xFF8FA1B0)                                        \
    X (collectionsSidebarUnfavouritePackButtonLine, 0xFF4A5968)                                              \
    X (collectionsSidebarAddNewCollectionBackground, 0xFF85D6FF)                                             \
    X (collectionsSidebarAddNewCollectionStroke, 0xFF313944)                                                 \
    X (collectionsSidebarCreateNewCollectionButtonBg, 0xFF424242)                                            \
    X (collectionsSidebarCreateNewCollectionButtonFg, 0xFFA2A2A2)                                            \
    X (collectionsDialogTextEditorBg, 0xFF444A52)                                                            \
    X (collectionsDialogBg, 0xFF3D454F)                                                                      \
    X (collectionsDialogTextLabel, 0xFFBECCDE)                                                               \
    X (collectionsDialogTextEditorText, 0xFFBECCDE)                                                          \
    X (collectionsDialogTitle, 0xFFD8E9F2)                                                                   \
    X (collectionsDialogCloseButton, 0xFFD3DFEF)                                                             \
    X (collectionsDialogNextButtonBg, 0xFFFFCF00)                                                            \
    X (collectionsDialogNextButtonText, 0xFF222629)                                                          \
    X (collectionsDialogBackButtonBg, 0xFF424D59)                                                            \
    X (collectionsDialogBackButtonText, 0xFFD3DFEF)                                                          \
    X (attribSidebarFaderTrack, 0xFF222831)                                                                  \
    X (attribSidebarFaderTrackValue, 0xFFC9DAE3)                                                             \
    X (attribSidebarFaderTrackValueInverse, 0xFF272C33)                                                      \
    X (attribSidebarFaderTrackHighlight, 0xFF8ED5FF)                                                         \
    X (attribSidebarFaderTrackHighlightAlt, 0xFF66B5C4)                                                      \
    X (attribSidebarFaderThumb, 0xFFBFCBD0)                                                                  \
    X (attribSidebarFaderThumbMouseOver, 0xFFFFFFFF)                                                         \
    X (attribSidebarFaderThumbValue, 0xFFAFC0C9)                                                             \
    X (sidebarTextButton, 0xFF3E3E3E)                                                                        \
    X (filterToolbarGetMoreResultsFg, 0xFF85D6FF)                                                            \
    X (filterToolbarBg, 0xFFF0F0F0)                                                                          \
    X (filterToolbarTextFg, 0xFF272B2D)                                                                      \
    X (filterToolbarTextFgError, 0xFF4C6D7F)                                                                 \
    X (filterToolbarButtonBg, 0xFFFFFFFF)                                                                    \
    X (filterToolbarButtonFg, 0xFF3D454F)                                                                    \
    X (filterToolbarButtonOnFg, 0xFFFFFFFF)                                                                  \
    X (filterToolbarButtonOnBg, 0xFF3D454F)                                                                  \
    X (filterBoxBg, 0xFF4C6D7F)                                                                              \
    X (filterBoxFg, 0xFFF0F0F0)                                                                              \
    X (filterBoxHintText, 0xFFF0F0F0)                                                                        \
    X (filterBoxTextHighlight, 0xFF3D454F)                                                                   \
    X (navigationToolbarTabFg, 0xFF818181)                                                                   \
    X (navigationToolbarTabBg, 0xFFDBDDDF)                                                                   \
    X (navigationToolbarTabBgHover, 0xFF5A6169)                                                              \
    X (accountButtonLowPointsFg, 0xFFFFC708)                                                                 \
    X (navigationToolbarTabActiveFg, 0xFF272B2D) /* white vanished on the light tab strip */                 \
    X (navigationToolbarTabActiveBg, 0xFFDBDDDF)                                                             \
    X (navigationToolbarTabActiveBgHover, 0xFFC5C8C9)                                                        \
    X (navigationToolbarBg, 0xFFDBDDDF)                                                                      \
    X (navigationToolbarAddTabBg, 0xFFDBDDDF)                                                                \
    X (navigationToolbarAddTabFg, 0xFF818181)                                                                \
    X (navigationToolbarTabClose, 0xFF818181)                                                                \
    X (navigationToolbarInsertIndicator, 0xFF6A6A6A)                                                         \
    X (dragableBars, 0xFFF9F9F9)                                                                             \
    X (userLibraryDragAndDropIndicator, 0xFF85D6FF)                                                          \
    X (waveformBassColour, 0xFFFFBC00)                                                                       \
    X (waveformHighColour, 0xFF00B7FF)                                                                       \
    X (explorePageBg, 0xFF1C1F21)                                                                            \
    X (explorePageHeaderTextFg, 0xFFD3DFEF)                                                                  \
    X (explorePageHeaderButtonBg, 0xFF6C757F)                                                                \
    X (explorePageReelIconFg, 0xFF26292C)                                                                    \
    X (launchPageWatermarkBg, 0xFF32383E)                                                                    \
    X (launchPageWatermarkFg, 0xFF373D44)                                                                    \
    X (launchPageTextFg, 0xFFD3DFEF)                                                                         \
    X (launchPageIconFg, 0xFF323A41)                                                                         \
    X (launchPageIconBassFg, 0xFF323A41)                                                                     \
    X (launchPageIconBassBg, 0xFFFFCF00)                                                                     \
    X (launchPageIconBassOutline, 0x00000000)                                                                \
    X (launchPageIconRavuFg, 0xFF323A41)                                                                     \
    X (launchPageIconRavuBg, 0xFFFF443F)                                                                     \
    X (launchPageIconRavuOutline, 0x00000000)                                                                \
    X (launchPageIconPercussionFg, 0xFF323A41)                                                               \
    X (launchPageIconPercussionBg, 0xFFFF443F)                                                               \
    X (launchPageIconPercussionOutline, 0x00000000)                                                          \
    X (launchPageIconGuitarFg, 0xFF323A41)                                                                   \
    X (launchPageIconGuitarBg, 0xFF85D6FF)                                                                   \
    X (launchPageIconGuitarOutline, 0x00000000)                                                              \
    X (launchPageIconSynthFg, 0xFF323A41)                                                                    \
    X (launchPageIconSynthBg, 0xFFFFAA6A)                                                                    \
    X (launchPageIconSynthOutline, 0x00000000)                                                               \
    X (launchPageIconVocalFg, 0xFF323A41)                                                                    \
    X (launchPageIconVocalBg, 0xFF75BE50)                                                                    \
    X (launchPageIconVocalOutline, 0x00000000)                                                               \
    X (launchPageIconEffectsFg, 0xFF323A41)                                                                  \
    X (launchPageIconEffectsBg, 0xFF75BE50)                                                                  \
    X (launchPageIconEffectsOutline, 0x00000000)                                                             \
    X (launchPageIconKeyboardFg, 0xFF323A41)                                                                 \
    X (launchPageIconKeyboardBg, 0xFF75BE50)                                                                 \
    X (launchPageIconKeyboardOutline, 0x00000000)                                                            \
    X (launchPageIconStringFg, 0xFF323A41)                                                                   \
    X (launchPageIconStringBg, 0xFFDF642B)                                                                   \
    X (launchPageIconStringOutline, 0x00000000)                                                              \
    X (launchPageIconWindAndBrassFg, 0xFF323A41)                                                             \
    X (launchPageIconWindAndBrassBg, 0xFFB03BD5)                                                             \
    X (launchPageIconWindAndBrassOutline, 0x00000000)                                                        \
    X (launchPageIconMalletFg, 0xFF323A41)                                                                   \
    X (launchPageIconMalletBg, 0xFF594EDF)                                                                   \
    X (launchPageIconMalletOutline, 0x00000000)                                                              \
    X (launchPageIconMixedFg, 0xFF323A41)                                                                    \
    X (launchPageIconMixedBg, 0xFFC9C950)                                                                    \
    X (launchPageIconMixedOutline, 0x00000000)                                                               \
    X (launchPageIconPacksFg, 0xFF8FA1B0)                                                                    \
    X (launchPageIconPacksBg, 0x00000000)                                                                    \
    X (launchPageIconPacksOutline, 0xFF8FA1B0)                                                               \
    X (launchPageIconCollectionsFg, 0xFF8FA1B0)                                                              \
    X (launchPageIconCollectionsBg, 0x00000000)                                                              \
    X (launchPageIconCollectionsOutline, 0xFF8FA1B0)                                                         \
    X (pageBg, 0xFFF9F9F9)                                                                                   \
    X (searchRowBgHighlighted, 0xFFB3C2CA)                                                                   \
    X (searchWaveformFgLight, 0xFFAEAEAE)                                                                    \
    X (searchRowBg, 0xFFF9F9F9)                                                                              \
    X (searchRowBgAlt, 0xFFFCFCFC)                                                                           \
    X (searchRowTextFg, 0xFF3E3E3E)                                                                          \
    X (searchRowFavouritesIcon, 0xFF3E3E3E)                                                                  \
    X (searchRowFavouritesIconUnset, 0xFF3E3E3E)                                                             \
    X (searchRowBarChartBg, 0xFF404040)                                                                      \
    X (searchRowBarChartFg0, 0xFF499FAC)                                                                     \
    X (searchRowBarChartFg1, 0xFFFFC708)                                                                     \
    X (supportSidebarTextFg, 0xFF3E3E3E)                                                                     \
    X (supportSidebarIconFg, 0xFF3E3E3E)                                                                     \
    X (supportSidebarArticleTitleFg, 0xFF3E3E3E)                                                             \
    X (searchHeaderBg, 0xFFF9F9F9)                                                                           \
    X (searchHeaderFg, 0xFF3E3E3E)                                                                           \
    X (collectionContainsUserItemsWarningBg, 0xFFFDC12A)                                                     \
    X (collectionContainsUserItemsWarningText, 0xFF000000)                                                   \
    X (collectionContainsUserItemsWarningCloseButton, 0xFF000000)                                            \
    X (searchRowDivider, 0x0FFDEDED)                                                                         \
    X (searchBadgeFg, 0xFF3E3E3E)                                                                            \
    X (searchBadgeBg, 0xFFFFC708)                                                                            \
    X (coverArtTransportButton, 0xFFFFFFFF)                                                                  \
    X (demoPlayBg, 0xFF85D6FF)                                                                               \
    X (demoInfoBg, 0xFF66A5C4)                                                                               \
    X (demoInfoFg, 0xFFF0F0F0)                                                                               \
    X (demoPlayFg, 0xFFF0F0F0)                                                                               \
    X (bg, 0xFFF0F0F0)                                                                                       \
    X (bgBright, 0xFF3E3E3E)                                                                                 \
    X (accent, 0xFF85D6FF)                                                                                   \
    X (buttonPrimaryBg, 0xFFFFC708)                                                                          \
    X (buttonPrimaryFg, 0xFF272B2D)                                                                          \
    X (buttonPrimaryBorder, 0x00000000)                                                                      \
    X (buttonAlternateBg, 0xFF3D454F)                                                                        \
    X (buttonAlternateFg, 0xFFFFFFFF)                                                                        \
    X (buttonAlternateBorder, 0xFF565F66)                                                                    \
    X (defaultArtworkBg, 0xFF8FA1B0)                                                                         \
    X (defaultArtworkFg, 0xFF85D6FF)                                                                         \
    X (searchButtonBorder, 0xFFCFCFCF)                                                                       \
    X (searchButtonFg, 0xFF3E3E3E)                                                                           \
    X (searchButtonBg, 0xFFFFFFFF)                                                                           \
    X (searchPurchaseButtonFg, 0xFF272B2D)                                                                   \
    X (searchPurchaseButtonBg, 0xFFFFC708)                                                                   \
    X (searchPurchaseButtonPHover, 0xFF3E3E3E)                                                               \
    X (searchPurchaseButtonP, 0xFF3E3E3E)                                                                    \
    X (purchasePanelHighlight, 0xFF85D6FF)                                                                   \
    X (buyItemEllipse, 0xFFFFC708)                                                                           \
    X (packBuyButtonBgActive, 0xFF3D454F)                                                                    \
    X (packBuyButtonBgInctive, 0xFF565F66)                                                                   \
    X (packBuyButtonBgHover, 0xFFFFC708)                                                                     \
    X (packBuyButtonFgActive, 0xFFFFFFFF)                                                                    \
    X (packBuyButtonFgInctive, 0xFFB3C2CA)                                                                   \
    X (packBuyButtonFgHover, 0xFF3D454F)                                                                     \
    X (tagFilterHighlight, 0xFF85D6FF)                                                                       \
    X (tagFilterExtraHighlight, 0xFFFFC708)                                                                  \
    X (tagFilterBg, 0xFF272B2D)                                                                              \
    X (tagFilterFg, 0xFFAEAEAE)                                                                              \
    X (tagFilterTagFg, 0xFFAEAEAE)                                                                           \
    X (mainToolbarSearchTextClear, 0xFF707070)                                                               \
    X (mainToolbarSearchTextBg, 0xFF565F66)                                                                  \
    X (mainToolbarBg, 0xFF3D454F)                                                                            \
    X (mainToolbarFg, 0xFFFFFFFF)                                                                            \
    X (mainToolbarChevron, 0xFF85D6FF)                                                                       \
    X (mainToolbarPointsFg, 0xFFFFFFFF)                                                                      \
    X (productTitleFg, 0xFFFFFFFF)                                                                           \
    X (filterResultsSubPageFg, 0xFFFFFFFF)                                                                   \
    X (filterResultsSubPageSelectedFg, 0xFF85D6FF)                                                           \
    X (tagNormalBg, 0xFFF0F0F0)                                                                              \
    X (tagNormalBgHover, 0xFF3E3E3E)                                                                         \
    X (tagNormalFg, 0xFF565F66)                                                                              \
    X (tagCloseButton, 0xFF303030)                                                                           \
    X (tagFreeBg, 0xFFFFC708)                                                                                \
    X (tagFreeFg, 0xFF3E3E3E)                                                                                \
    X (tagSearchBarBg, 0xFFF0F0F0)                                                                           \
    X (tagSearchBarFg, 0xFF565F66)                                                                           \
    X (editorBpmBg, 0xFFCFCFCF)                                                                              \
    X (editorBpmOutline, 0xFFCFCFCF)                                                                         \
    X (editorBpmFg, 0xFF3E3E3E)                                                                              \
    X (editorToolbarCallToActionButtontopBg, 0xFFFFC708)                                                     \
    X (editorToolbarCallToActionButtonbottomBg, 0xFFFFC708)                                                  \
    X (editorToolbarCallToActionButtonborder, 0x00000000)                                                    \
    X (editorToolbarCallToActionButtontext, 0xFF1C212B)                                                      \
    X (filterMidiKeyboarddark, 0xFF38414B)                                                                   \
    X (filterMidiKeyboardlight, 0xFFD1DAE3)                                                                  \
    X (filterMidiKeyboardselectedPartial, 0x30FFFFFF)                                                        \
    X (filterMidiKeyboardselectedFull, 0xFF85D6FF)                                                           \
    X (propertiesBg, 0xFFD8D8D8)                                                                             \
    X (propertiesFg, 0xFF3E3E3E)                                                                             \
    X (propertiesSelectedRowBg, 0xFF85D6FF)                                                                  \
    X (propertiesHeadingBg, 0xFF3D454F)                                                                      \
    X (propertiesHeadingFg, 0xFFF0F0F0)                                                                      \
    X (propertiesButtononFg, 0xFFFFFFFF)                                                                     \
    X (propertiesButtononBg, 0xFFD00040)                                                                     \
    X (propertiesButtonoffBg, 0xFF909090)                                                                    \
    X (propertiesButtonoffFg, 0xFF3E3E3E)                                                                    \
    X (propertiesMidiKeyboarddark, 0xFF3E3E3E)                                                               \
    X (propertiesMidiKeyboardlight, 0xFFFFFFFF)                                                              \
    X (propertiesMidiKeyboardselectedPartial, 0xFF4C6D7F)                                                    \
    X (propertiesMidiKeyboardselectedFull, 0xFF85D6FF)                                                       \
    X (propertiesSidebarFilenameAndWaveformBg, 0xFF26292C)                                                   \
    X (propertiesSidebarItemBg, 0xFF333D48)                                                                  \
    X (propertiesSidebarItemText, 0xFFF9F9F9)                                                                \
    X (propertiesSidebarTagEditingDialogBg, 0xFF17191A)                                                      \
    X (propertiesSidebarNewTagMenuItemBg, 0xFF8B98A0)                                                        \
    X (editButtonBg, 0xFF4C4C4C)                                                                             \
    X (editButtonFg, 0xFFFFFFFF)                                                                             \
    X (editButtonLed, 0xFFFFFFFF)                                                                            \
    X (editorFilenameFg, 0xFFF0F0F0)                                                                         \
    X (editorFilenameBg, 0xB2272B2D)                                                                         \
    X (editorToolbarBg, 0xFFF0F0F0)                                                                          \
    X (editorToolbarFg, 0xFF272B2D)                                                                          \
    X (editorToolbarBorders, 0xFF151515)                                                                     \
    X (editorToolbarWidgetTitleLabel, 0xFF929292)                                                            \
    X (editorToolbarLabels, 0xFF8C8C8C)                                                                      \
    X (editorBg, 0xFF3D454F)                                                                                 \
    X (editorTrackBg, 0xFF3D454F)                                                                            \
    X (editorTrackControlSelectedBg, 0xFF3D454F)                                                             \
    X (editorRegionSelectedBorder, 0xFF85D6FF)                                                               \
    X (editorRegionBorder, 0xFF202020)                                                                       \
    X (editorRegionSelectedArea, 0x20FFFFFF)                                                                 \
    X (editorRegionVolumeNegativeSpace, 0x20000000)                                                          \
    X (editorRegionBg, 0xFF4D4D4D)                                                                           \
    X (editorRegionWaveform, 0xFFCECECE)                                                                     \
    X (editorRulerBackground, 0xFFF0F0F0)                                                                    \
    X (editorRulerTick, 0xFF606060)                                                                          \
    X (editorPlayCursor, 0xFFD9D9D9)                                                                         \
    X (editorTextFg, 0xFFF0F0F0)                                                                             \
    X (editorMarkerLoopEnd, 0xFFFFFFFF)                                                                      \
    X (editorMarkerLoopStart, 0xFFFFFFFF)                                                                    \
    X (editorMarkerPlayOffset, 0xFFFFFFFF)                                                                   \
    X (editorRegionEffectMenuBg, 0x4C818181)                                                                 \
    X (editorRegionEffectMenuFg, 0xFFF0F0F0)                                                                 \
    X (editorTrackControlBg, 0xFF363636)                                                                     \
    X (editorTrackControlVolumeFg, 0xFFABABAB)                                                               \
    X (editorTrackControlVolumeBg, 0xFF3F3F3F)                                                               \
    X (editorTrackControlVolumeText, 0xFFF0F0F0)                                                             \
    X (editorTrackControlWaveformFg, 0xFF9A9A9A)                                                             \
    X (editorTrackControlWaveformBg, 0xFF272B2D)                                                             \
    X (editorTrackControlPointsOverlayBg, 0x80000000)                                                        \
    X (editorTrackControlPointsOverlayFg, 0xFFFFC708)                                                        \
    X (editorTrackControlMeterNormal, 0xFF808080)                                                            \
    X (editorTrackControlMeterClipping, 0xFFFF6666)                                                          \
    X (editorTrackControlMeterDbLabel, 0xFFFFFFFF)                                                           \
    X (editorTrackControlTrackNamePurchasable, 0xFFFFC708)                                                   \
    X (editorTrackControlTrackNameNonPurchasable, 0xFFFFFFFF)                                                \
    X (editorTrackControlSelectionBorder, 0xFF6A6A6A)                                                        \
    X (editorTrackControlInsertIndicator, 0xFF6A6A6A)                                                        \
    X (editorTrackControlSolo, 0xFF85D6FF)                                                                   \
    X (editorTrackControlMuteonFg, 0xFF0D0D0D)                                                               \
    X (editorTrackControlMuteonBg, 0xFFBDBDBD)                                                               \
    X (editorTrackControlMuteoffBg, 0xFF242424)                                                              \
    X (editorTrackControlMuteoffFg, 0xFF818181)                                                              \
    X (editorTransportButtononFg, 0xFFFFFFFF)                                                                \
    X (editorTransportButtononBg, 0xFF85D6FF)                                                                \
    X (editorTransportButtonoffBg, 0xFF3E3E3E)                                                               \
    X (editorTransportButtonoffFg, 0xFFFFFFFF)                                                               \
    X (editorThumbnailNonSelectedOverlay, 0x803D454F)                                                        \
    X (editorThumbnailBg, 0xFF3D454F)                                                                        \
    X (editorThumbnailFg, 0x8085D6FF)                                                                        \
    X (editorThumbnailWaveform, 0xFF85D6FF)                                                                  \
    X (editorThumbnailSelectedBg, 0xFF272B2D)                                                                \
    X (editorThumbnailSelectedFg, 0xFF85D6FF)                                                                \
    X (systemDialogFg, 0xFFC0C0C0)                                                                           \
    X (systemDialogBg, 0xFF303030)                                                                           \
    X (effectsBorder, 0xFF818181)                                                                            \
    X (effectsTitleFg, 0xFF3E3E3E)                                                                           \
    X (effectsDockBg, 0xFF3E3E3E)                                                                            \
    X (effectsDockAddHideButtonBg, 0xFF565F66)                                                               \
    X (effectsDockAddHideButtonFg, 0xFFF0F0F0)                                                               \
    X (editorToolbarKnobInnerTop, 0xFF636363)                                                                \
    X (editorToolbarKnobInnerBottom, 0xFF343434)                                                             \
    X (editorToolbarKnobInnerBorder, 0xFF3E3E3E)                                                             \
    X (editorToolbarKnobOuterTop, 0xFFE1E1E1)                                                                \
    X (editorToolbarKnobOuterBottom, 0xFF9B9B9B)                                                             \
    X (editorToolbarKnobOuterBorder, 0xFF818181)                                                             \
    X (editorToolbarKnobText, 0xFFD8D8D8)                                                                    \
    X (editorToolbarKnobMarker, 0xFFFFFFFF)                                                                  \
    X (editorToolbarKnobOuterDial, 0xFFCFCFCF)                                                               \
    X (editorToolbarKnobOuterDialHighlight, 0xFF4C6D7F)                                                      \
    X (editorToolbarKnobOuterDialLevel, 0xFF85D6FF)                                                          \
    X (editorToolbarKnobOuterDialExcessLevel, 0xFFFF3030)                                                    \
    X (editorGridMajorLine, 0x1AF0F0F0)                                                                      \
    X (editorGridMinorLine, 0x0DF0F0F0)                                                                      \
    X (searchCompleteFg, 0xFFF0F0F0)                                                                         \
    X (searchCompleteBg, 0xFF3D454F)                                                                         \
    X (searchCompleteHeaderFg, 0xFFD8D8D8)                                                                   \
    X (searchCompleteHeaderBg, 0xFF565F66)                                                                   \
    X (searchCompleteHighlightBg, 0xFF85D6FF)                                                                \
    X (searchCompleteHighlightFg, 0xFF3D454F)                                                                \
    X (dialogInfoBg, 0xFF454E59)                                                                             \
    X (dialogSectionBg, 0xFF2F353D)                                                                          \
    X (dialogBorder, 0xFF565F66)                                                                             \
    X (dialogBg, 0xFF3D454F)                                                                                 \
    X (dialogHintText, 0xFFB8CCD7)                                                                           \
    X (dialogTextBody, 0xFFCFCFCF)                                                                           \
    X (dialogTextHeading, 0xFFFFFFFF)                                                                        \
    X (dialogTextSubHeading1, 0xFF85D6FF)                                                                    \
    X (dialogTextSubHeading2, 0xFFF0F0F0)                                                                    \
    X (dialogPrimaryButtonBg, 0xFFFFC708)                                                                    \
    X (dialogPrimaryButtonFg, 0xFF272B2D)                                                                    \
    X (dialogPrimaryButtonBorder, 0x00000000)                                                                \
    X (dialogButtonBg, 0x00000000)                                                                           \
    X (dialogButtonFg, 0xFFF0F0F0)                                                                           \
    X (dialogButtonBorder, 0xFF565F66)                                                                       \
    X (dialogButtonPrimaryBg, 0xFFFFC708)                                                                    \
    X (dialogButtonPrimaryFg, 0xFF272B2D)                                                                    \
    X (dialogButtonPrimaryBorder, 0x00000000)                                                                \
    X (dialogButtonSecondaryBg, 0xFFB3C2CA)                                                                  \
    X (dialogButtonSecondaryFg, 0xFF272B2D)                                                                  \
    X (dialogButtonSecondaryBorder, 0xFF565F66)                                                              \
    X (dialogButtonAlternateBg, 0x00000000)                                                                  \
    X (dialogButtonAlternateFg, 0xFFB3C2CA)                                                                  \
    X (dialogButtonAlternateBorder, 0xFFB3C2CA)                                                              \
    X (dialogButtonActionBg, 0xFF85D6FF)                                                                     \
    X (dialogButtonActionFg, 0xFF272B2D)                                                                     \
    X (dialogButtonActionBorder, 0x00000000)                                                                 \
    X (dialogButtonToggleNotSelectedBg, 0xFF1F2223)                                                          \
    X (dialogButtonToggleNotSelectedBorder, 0xFF57606B)                                                      \
    X (dialogButtonToggleText, 0xFFC1CBD6)                                                                   \
    X (dialogButtonToggleSelectedBg, 0xFF85D6FF)                                                             \
    X (dialogButtonToggleSelectedSecondaryBg, 0xFFB3C2CA)                                                    \
    X (dialogButtonToggleSelectedFg, 0xFF1F2223)                                                             \
    X (dialogButtonAction, 0xFF85D6FF)                                                                       \
    X (dialogExportCustomFolderBackground, 0xFF565F66)                                                       \
    X (dialogExportChangeLink, 0xFF85D6FF)                                                                   \
    X (exportActionDragOutPadDownloadingBg, 0xFFFFC708)                                                      \
    X (exportActionDragOutPadDownloadingFg, 0xFF272B2D)                                                      \
    X (exportActionPurchaseProcessingBg, 0xFF3E3E3E)                                                         \
    X (exportActionPurchaseProcessingSpinner, 0xFFFFC708)                                                    \
    X (exportActionPurchaseProcessingText, 0xFFF0F0F0)                                                       \
    X (exportActionBg, 0xFF85D6FF)                                                                           \
    X (exportActionFg, 0xFF6E6E6E)                                                                           \
    X (exportActionBgHover, 0xFFBBE5FD)                                                                      \
    X (exportDragActionBg, 0xFF363636)                                                                       \
    X (exportDragActionFg, 0xFF272B2D)                                                                       \
    X (exportDragActionCopiedIconBg, 0xFF3D454F)                                                             \
    X (exportDragActionCopiedIconFg, 0xFF28D888)                                                             \
    X (exportDragActionIcon, 0xFF272B2D)                                                                     \
    X (exportDragActionBgHover, 0xFF3E3E3E)                                                                  \
    X (exportDragActionFgHover, 0xFFF0F0F0)                                                                  \
    X (exportDragActionIconHover, 0xFF85D6FF)                                                                \
    X (exportDragActionBgDisabled, 0xFF272B2D)                                                               \
    X (exportDragActionFgDisabled, 0xFFF0F0F0)                                                               \
    X (exportDragActionIconDisabled, 0xFF3E3E3E)                                                             \
    X (auditionDialogAdvancedOpen, 0xFF85D6FF)                                                               \
    X (auditionDialogAdvancedClosed, 0xFFB3C2CA)                                                             \
    X (auditionPlayerRenderingBg, 0x901C212B)                                                                \
    X (auditionPlayerRenderingFg, 0xFFDADDE2)                                                                \
    X (auditionPlayerRenderingDot1, 0x80FFFFFF)                                                              \
    X (auditionPlayerRenderingDot2, 0xB0FFFFFF)                                                              \
    X (auditionPlayerRenderingDot3, 0xFFFFFFFF)                                                              \
    X (pagesPrevNextButtonsFg, 0xFF3E3E3E)                                                                   \
    X (pagesPrevNextButtonsBg, 0xFFDEDEDE)                                                                   \
    X (statusBarText, 0xFFF0F0F0)                                                                            \
    X (statusBarBg, 0xFF3E3E3E)                                                                              \
    X (statusBarAccent, 0xFFFFFFFF)                                                                          \
    X (statusBarLine, 0xFF818181)                                                                            \
    X (statusBarConnectButtonOnBg, 0xFF39424D)                                                               \
    X (statusBarConnectButtonOnFg, 0xFFB3C2CA)                                                               \
    X (statusBarConnectButtonOffBg, 0xFF00D8FF)                                                              \
    X (statusBarConnectButtonOffFg, 0xFF272B2D)                                                              \
    X (statusBarSendFeedbackButtonBg, 0xFF454545)                                                            \
    X (statusBarSendFeedbackButtonFg, 0xFFFFFFFF)                                                            \
    X (statusBarButtonOffBg, 0xFF39424D)                                                                     \
    X (statusBarButtonOffFg, 0xFFB3C2CA)                                                                     \
    X (statusBarButtonOnBg, 0xFF85D6FF)                                                                      \
    X (statusBarButtonOnFg, 0xFF272B2D)                                                                      \
    X (scrollbarFg, 0x803E3E3E)                                                                              \
    X (menuBg, 0xFFF0F0F0)                                                                                   \
    X (menuFg, 0xFF3E3E3E)                                                                                   \
    X (menuSelectedBg, 0xFF85D6FF)                                                                           \
    X (menuSelectedFg, 0xFF3E3E3E)                                                                           \
    X (homePagePackBg, 0xFFF0F0F0)                                                                           \
    X (homePagePackName, 0xFF3E3E3E)                                                                         \
    X (homePagePackLabel, 0xFF818181)                                                                        \
    X (homePageAltPackBg, 0xFF3E3E3E)                                                                        \
    X (homePageAltPackName, 0xFFF0F0F0)                                                                      \
    X (homePageAltPackLabel, 0xFF818181)                                                                     \
    X (homePageCollectionBg, 0xFF191C1F)                                                                     \
    X (homePageCollectionBgHover, 0xFF30363B)                                                                \
    X (homePageCollectionTitleText, 0xFFF9F9F9)                                                              \
    X (homePageCollectionListIconFg, 0xFFD8D8D8)                                                             \
    X (homePageCollectionAuthorNameText, 0xFFB3C2CA)                                                         \
    X (homePageCollectionSecondaryText, 0xFFD8D8D8)                                                          \
    X (collectionSearchBarDefaultFg, 0x70F9F9F9)                                                             \
    X (collectionSearchBarTextFg, 0xFFF9F9F9)                                                                \
    X (collectionSearchBg, 0xFF191C1F)                                                                       \
    X (collectionSearchBgHover, 0xFF30363B)                                                                  \
    X (collectionSearchHeaderBg, 0xFF32383E)                                                                 \
    X (collectionSearchReelHeaderFg, 0xFF373D44)                                                             \
    X (collectionSearchTitleText, 0xFFD3DFEF)                                                                \
    X (collectionSearchAuthorNameText, 0xFF949494)                                                           \
    X (collectionSearchCollectionNameText, 0xFFD8D8D8)                                                       \
    X (collectionSearchSecondaryText, 0xFFD8D8D8)                                                            \
    X (collectionSearchIconBg, 0x7030363B)                                                                   \
    X (collectionSearchIconFg, 0xFFF9F9F9)                                                                   \
    X (collectionSearchBarBg, 0xFF1C1F21)                                                                    \
    X (collectionSearchBarMagnifyingGlassIconFg, 0xFFD8D8D8)                                                 \
    X (collectionSearchBarClearButtonBg, 0xFF5D6973)                                                         \
    X (collectionSearchBarClearButtonFg, 0xFFD8D8D8)                                                         \
    X (collectionSearchBarTextLabelFg, 0xFF78828C)                                                           \
    X (collectionSearchDropBg, 0xFF6C757F)                                                                   \
    X (collectionSearchDropText, 0xFFD3DFEF)                                                                 \
    X (collectionSearchDropIcon, 0xFF85D6FF)                                                                 \
    X (collectionSearchTextBg, 0xFF3B4550)                                                                   \
    X (collectionSearchTextFg, 0xFFF9F9F9)                                                                   \
    X (sidebarTabFg, 0x523E3E3E)                                                                             \
    X (sidebarTabBg, 0xFFF0F0F0)                                                                             \
    X (sidebarTabBgHighlight, 0xFF272B2D)                                                                    \
    X (sidebarTabFgActive, 0xFF3D454F)                                                                       \
    X (sidebarBg, 0xFFF0F0F0)                                                                                \
    X (sidebarBgAlt, 0xFF424D59)                                                                             \
    X (sidebarChartBg, 0xFFFFFFFF)                                                                           \
    X (sidebarChartNumberBg, 0xFF565F66)                                                                     \
    X (sidebarChartNumberFg, 0xFFFFFFFF)                                                                     \
    X (tagSuggestionTagFg, 0xFFFFFFFF)                                                                       \
    X (tagSuggestionTagBg, 0xFF3E3E3E)

/**
    One process-wide colour per entry of SV_SCHEME_COLOURS, named as the entry, which views read
    directly while they paint (SvColours::dialogBg).

    Each holds its default from before main() until a scheme or the colour editor changes it.
    Read and write them on the message thread only. Whoever changes them posts message 3 on the
    bus afterwards so the look and feel and the views refresh; writing one alone repaints nothing.
    Static initialisers in other files must not use them: the order in which files are
    initialised is unspecified, so such code may read transparent black, and whatever it writes
    is overwritten with the defaults before main().
*/
namespace SvColours
{
// Only the name is used here, but the macro must accept both arguments because the list passes a
// name and a default to whatever X it is given. The extern matters: without it, each source file
// that includes this header would define its own set of variables, and linking would fail on
// duplicate symbols. The single definitions come from expanding the same list in
// sv_colour_scheme.cpp.
#define SV_DECLARE_SCHEME_COLOUR(name, defaultArgb) extern juce::Colour name;
// Expands to one declaration per list entry, so X (dialogBg, 0xFF3D454F) becomes extern
// juce::Colour dialogBg; inside this namespace. Each name must therefore be a valid C++ identifier
// and appear once in the list. The same text is also turned into a string as the table's key, so
// the variable and the name looked up in schemes cannot drift apart. The helper macro is undefined
// straight afterwards to keep it out of the files that include this header.
SV_SCHEME_COLOURS (SV_DECLARE_SCHEME_COLOUR)
#undef SV_DECLARE_SCHEME_COLOUR
} // namespace SvColours

namespace Sv
{

/**
    One row of the colour table: a colour's name and the variable that holds it.

    The name is case-sensitive and unique in the table. The pointer does not own the variable,
    which has static storage and outlives every entry.
*/
struct ColourSchemeEntry
{
    /** Makes an entry for a variable; the variable must have static storage. */
    ColourSchemeEntry (juce::String entryName, juce::Colour& variable)
        : name (std::move (entryName)), colour (&variable)
    {
    }

    /** The name scheme files and the colour editor use, e.g. "dialogBg". */
    juce::String name;

    /** The colour variable itself, never null; writing through it changes what views paint. */
    juce::Colour* colour;

private:
    // Only leak detection is declared, not the non-copyable variant, because std::vector must be
    // able to move or copy its elements for emplace_back() to compile. Copying an entry is
    // harmless to ownership: the copy has its own name string but points at the same colour
    // variable, so a write through either one changes the same colour.
    JUCE_LEAK_DETECTOR (ColourSchemeEntry)
};

//==============================================================================
/**
    Stores the default in a colour variable and appends {name, pointer to the variable} to the
    table being built.

    This is how the process-wide table is filled, once, in the order of SV_SCHEME_COLOURS. It does
    not check for duplicate names: the caller's list must not repeat one. The process-wide table
    can only be read through getColourSchemeEntries(), so this cannot add to it after start-up.
*/
void registerSchemeColour (std::vector<ColourSchemeEntry>& table, const juce::String& name,
                           juce::Colour& variable, juce::uint32 defaultArgb);

/**
    The colour table: every entry of SV_SCHEME_COLOURS in registration order (475 of them).

    It is built before main() runs, which also gives every colour variable its default; its
    membership and order never change afterwards, so references and iterators stay valid for the
    whole run. Use it to walk the colours by name (editor, scheme loading); code that paints uses
    the SvColours variables directly rather than looking names up here.
*/
const std::vector<ColourSchemeEntry>& getColourSchemeEntries();

//==============================================================================
/**
    Reads a scheme file's colour text as an ARGB value: every hexadecimal digit, upper or lower
    case, is taken in turn and every other character is skipped, so "#ff85d6ff", "FF85D6FF" and
    "ff 85 d6 ff" all give 0xFF85D6FF.

    Only the last 8 digits count, and text without any digits gives 0 (transparent black): a
    malformed value never fails, it quietly becomes some colour, so check files with care.
*/
juce::uint32 parseSchemeColourText (const juce::String& text) noexcept;

/**
    Applies a scheme: for each table entry, in registration order, whose name is a property of
    the scheme (exact, case-sensitive match), stores the property's text read by
    parseSchemeColourText() as the entry's colour.

    Entries the scheme does not name keep their current value, which after an earlier scheme is
    that scheme's value, not the default; properties that name no entry are ignored; an invalid
    tree changes nothing. It posts nothing: the caller announces the change (message 3 on the
    bus) once it is done. Message thread only.
*/
void applyColourScheme (const juce::ValueTree& scheme);

} // namespace Sv
