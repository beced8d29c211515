// ui/lib/vocabulary: the shared words, tones and icons of the interface.
export * from './tones'
export * from './actions'
export * from './reasons'
export * from './outcomes'
