// web/page/examples.js: a few tunes to start from, written for the playground.
export const examples = [
  ['Morning scale', 'TS4/4 T112 O3 L8 cdefgabO4c O4 L8 cO3bagfedc'],
  ['Waltz in two tracks',
    'TS3/4 T144 O3 L4 egg faa egg d2. egg faa gfe c2. |\nTS3/4 O2 L4 c2. f2. c2. g2. c2. f2. g2. c2.'],
  ['Staccato march', 'TS2/4 T120 MS O3 L8 ccgg aag4 ffee ddc4'],
  ['Triplets and a tie', 'TS4/4 T96 O3 L12 cegceg L4 c+tc+ L8 bag4.P8c4'],
  ['Shape notes in D', 'NS KD TS4/4 T100 L4 drmf s2lt d+1'],
  ['Lilt in six-eight', 'TS6/8 T80 O3 L8 c.d16ec4e g4.g4P8 |\nTS6/8 O2 L4 c.g. c.g.'],
  ['A measure one beat short', 'TS4/4 T120 O3 L4 cdef gab <one beat short> c1'],
];
