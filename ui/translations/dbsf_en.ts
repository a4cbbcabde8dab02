<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
  <context>
    <name>AboutWindow</name>
    <message>
      <source>ライセンス: MIT ライセンス（LICENSE ファイル）。画面には Qt 6（LGPL v3）を使っています。</source>
      <translation>Licence: the MIT licence (the LICENSE file). The windows use Qt 6 (LGPL v3).</translation>
    </message>
    <message>
      <source>（ファイルがありません）</source>
      <translation>(file not found)</translation>
    </message>
    <message>
      <source>（見出し行のないファイル）</source>
      <translation>(a file without a header line)</translation>
    </message>
    <message>
      <source>このプログラムについて</source>
      <translation>About this program</translation>
    </message>
    <message>
      <source>バージョン %1</source>
      <translation>Version %1</translation>
    </message>
    <message>
      <source>現在のフォルダ</source>
      <translation>the current folder</translation>
    </message>
    <message>
      <source>データファイル（%1）</source>
      <translation>Data files (%1)</translation>
    </message>
    <message>
      <source>同梱のファイルの出所（share/README.md）: xraylib 4.0.0 によるタングステン・アルミニウム・銅の減弱係数と ICRP の皮膚の質量エネルギー吸収係数（部分断面積から）、0.5 keV ごと、dbsf_make_coefficients で作成</source>
      <translation>Source of the shipped file (share/README.md): attenuation coefficients of tungsten, aluminium and copper and the mass energy-absorption coefficient of ICRP skin (from partial cross sections), xraylib 4.0.0, per 0.5 keV, made by dbsf_make_coefficients</translation>
    </message>
  </context>
  <context>
    <name>Controls</name>
    <message>
      <source>診断X線の後方散乱係数 (BSF) 計算</source>
      <translation>Backscatter factor (BSF) of diagnostic X-rays</translation>
    </message>
  </context>
  <context>
    <name>DoseReportTexts</name>
    <message>
      <source>線源から %1 cm の皮膚面が %2 cm の検出器より遠くにあります</source>
      <translation>the skin plane at %1 cm from the source lies beyond the detector at %2 cm</translation>
    </message>
    <message>
      <source>皮膚面の照射野の大きさが有限になりません（線源からの距離: 皮膚面 %1 cm、基準点 %2、検出器 %3）</source>
      <translation>the field at the skin is not a finite size (distances from the source: skin plane %1 cm, reference point %2, detector %3)</translation>
    </message>
    <message>
      <source>なし</source>
      <translation>none</translation>
    </message>
    <message>
      <source>照射と照射面の累積線量の基準点までの距離</source>
      <translation>Distance Source to Reference Point (event, plane totals)</translation>
    </message>
    <message>
      <source>、基準点の定義なし</source>
      <translation>, no reference point definition</translation>
    </message>
    <message>
      <source>、定義「%1」（解釈できません）</source>
      <translation>, the definition &apos;%1&apos; (not understood)</translation>
    </message>
    <message>
      <source>、定義「%1」と線源・アイソセンタ間距離</source>
      <translation>, the definition &apos;%1&apos; with Distance Source to Isocenter</translation>
    </message>
    <message>
      <source>、定義「%1」と線源・検出器間距離</source>
      <translation>, the definition &apos;%1&apos; with the source-to-detector distance</translation>
    </message>
    <message>
      <source>、装置設定ファイルの reference_point_distance_cm</source>
      <translation>, reference_point_distance_cm of the device settings</translation>
    </message>
    <message>
      <source>管電圧（KVP）がありません</source>
      <translation>no KVP</translation>
    </message>
    <message>
      <source>管電圧 %1 kV は表の上限 %2 kV を超えています</source>
      <translation>KVP %1 kV is above %2 kV, beyond the tables</translation>
    </message>
    <message>
      <source>Cu %1 mm は装置設定ファイル %4 行目の項目の実測 HVL1 の表（Cu %2 ～ %3 mm）の外です</source>
      <translation>Cu %1 mm is outside the measured HVL1 table (Cu %2 to %3 mm) of the device settings entry at line %4</translation>
    </message>
    <message>
      <source>Cu %1 mm は装置設定ファイル %2 行目の項目の実測 HVL1 の表の外です</source>
      <translation>Cu %1 mm is outside the measured HVL1 table of the device settings entry at line %2</translation>
    </message>
    <message>
      <source>%1 kV は装置設定ファイル %5 行目の項目の実測 HVL1 の表の Cu %2 mm の範囲（%3 ～ %4 kV）の外です</source>
      <translation>%1 kV is outside the measured HVL1 table at Cu %2 mm (%3 to %4 kV) of the device settings entry at line %5</translation>
    </message>
    <message>
      <source>材質か厚さの分からないフィルタがあります</source>
      <translation>a filter of unknown material or thickness</translation>
    </message>
    <message>
      <source>線源・検出器間距離がないため、照射野を皮膚面に換算できません</source>
      <translation>no Distance Source to Detector, so the field cannot be scaled to the skin</translation>
    </message>
    <message>
      <source>DAP / 基準点線量から照射野を求められません（DAP、基準点線量と基準点までの距離が要ります）</source>
      <translation>no field from DAP / Dose (RP): needs both and the distance to the reference point</translation>
    </message>
    <message>
      <source>照射野がありません</source>
      <translation>no field</translation>
    </message>
    <message>
      <source>基準点までの距離がないため、皮膚面を基準点にとれません（試したもの: %1）。この照射には距離の記載がありません: --fsd CM（または装置設定ファイルの skin_plane_fsd_cm）と装置設定ファイルの reference_point_distance_cm を与えてください</source>
      <translation>no distance to the reference point (tried: %1), so no skin plane at it; the report states no geometry for this event: give --fsd CM (or skin_plane_fsd_cm in the device settings) and reference_point_distance_cm in the device settings</translation>
    </message>
    <message>
      <source>基準点までの距離がないため、皮膚面を基準点にとれません（試したもの: %1）</source>
      <translation>no distance to the reference point (tried: %1), so no skin plane at it</translation>
    </message>
    <message>
      <source>線源・寝台面間距離がないため、皮膚面を寝台面にとれません</source>
      <translation>no Distance Source to Table Plane, so no skin plane at the table</translation>
    </message>
    <message>
      <source>固定の FSD が与えられていません</source>
      <translation>no fixed FSD given</translation>
    </message>
    <message>
      <source>皮膚面が線源から %1 cm の所になります</source>
      <translation>a skin plane at %1 cm from the source</translation>
    </message>
    <message>
      <source>皮膚面の照射野 %1 × %2 cm が %3 ～ %4 cm の範囲の外です</source>
      <translation>field %1 x %2 cm at the skin is outside %3 to %4 cm</translation>
    </message>
    <message>
      <source>基準点線量（Dose (RP)）がありません</source>
      <translation>no Dose (RP)</translation>
    </message>
    <message>
      <source>基準点までの距離がないため、基準点線量を皮膚面に換算できません（試したもの: %1）</source>
      <translation>no distance to the reference point (tried: %1), so Dose (RP) cannot be carried to the skin</translation>
    </message>
    <message>
      <source>データフォルダに %1 がないため、皮膚と空気の μen/ρ の比を求められません</source>
      <translation>the data folder has no %1, so the skin-to-air ratio of mu_en/rho cannot be formed</translation>
    </message>
    <message>
      <source>データフォルダに %1 がないため、%2 の μen/ρ の比を求められません</source>
      <translation>the data folder has no %1, so the ratio of mu_en/rho for %2 cannot be formed</translation>
    </message>
    <message>
      <source>ビームのエネルギーフルエンスから、皮膚か空気の正で有限な μen/ρ が得られません</source>
      <translation>the beam&apos;s energy fluence gives no positive, finite mu_en/rho of skin or of air</translation>
    </message>
    <message>
      <source>%1（%2: %3）</source>
      <translation>%1 (%2: %3)</translation>
    </message>
    <message>
      <source>%1（%2）</source>
      <translation>%1 (%2)</translation>
    </message>
    <message>
      <source>0 以下の照射野の辺は使いません</source>
      <translation>a field side of 0 or less is not used</translation>
    </message>
    <message>
      <source>0 以下の照射野面積は使いません</source>
      <translation>a field area of 0 or less is not used</translation>
    </message>
    <message>
      <source>前の照射と同じ UID の照射で、合計には数えません</source>
      <translation>an event with the UID of an earlier event, not counted in the totals</translation>
    </message>
    <message>
      <source>別の照射の中にあった照射を、独立した照射として読みました</source>
      <translation>an event found inside another event, read as an event of its own</translation>
    </message>
    <message>
      <source>0 以下の管電圧は管電圧なしとして読みました</source>
      <translation>a tube voltage of 0 or less read as none</translation>
    </message>
    <message>
      <source>アルミでも銅でもないフィルタがあり計算しません</source>
      <translation>a filter neither aluminium nor copper, not computed</translation>
    </message>
    <message>
      <source>フィルタの厚さが範囲で与えられ、その平均を使いました</source>
      <translation>filter thickness given as a range, its mean used</translation>
    </message>
    <message>
      <source>フィルタの厚さの合計が数値の範囲を超え計算しません</source>
      <translation>filter thicknesses add up beyond the range of numbers, not computed</translation>
    </message>
    <message>
      <source>フィルタの厚さは最小か最大の一方だけです</source>
      <translation>only the minimum or the maximum filter thickness given</translation>
    </message>
    <message>
      <source>使える照射野がありません</source>
      <translation>no usable field</translation>
    </message>
    <message>
      <source>値のない数値項目は使いません</source>
      <translation>a numeric item without a value is not used</translation>
    </message>
    <message>
      <source>入射皮膚線量の和は、すべての照射野が皮膚の同じ所に当たったと仮定しています。最大皮膚線量の上限であり、最大皮膚線量そのものではありません。</source>
      <translation>The summed entrance skin dose assumes that every field hit the same skin spot: it is an upper bound of the peak skin dose, not the peak skin dose.</translation>
    </message>
    <message>
      <source>入射皮膚線量の和は、入射皮膚線量のある照射だけの和です。最大皮膚線量の上限ではありません。</source>
      <translation>The summed entrance skin dose covers only the events with an entrance skin dose: it is no bound of the peak skin dose.</translation>
    </message>
    <message>
      <source>単位のない数値は使いません</source>
      <translation>a number without a unit is not used</translation>
    </message>
    <message>
      <source>単位のコード体系 UCM を UCUM として読みました</source>
      <translation>unit coding scheme UCM read as UCUM</translation>
    </message>
    <message>
      <source>単位のコード体系が UCUM でないものを UCUM として読みました</source>
      <translation>a unit coding scheme other than UCUM read as UCUM</translation>
    </message>
    <message>
      <source>点線源の BSF が得られないため設計どおりの BSF を使いました</source>
      <translation>the point-source BSF is absent, so the design's BSF was used</translation>
    </message>
    <message>
      <source>単位を換算すると数値の範囲を超える値は使いません</source>
      <translation>a value beyond the range of numbers in its unit is not used</translation>
    </message>
    <message>
      <source>厚さが負のフィルタがあり計算しません</source>
      <translation>a filter of negative thickness, not computed</translation>
    </message>
    <message>
      <source>フィルタの最小の厚さが最大を超えており計算しません</source>
      <translation>a filter whose minimum thickness exceeds its maximum, not computed</translation>
    </message>
    <message>
      <source>厚さのないフィルタがあり計算しません</source>
      <translation>a filter without a thickness, not computed</translation>
    </message>
    <message>
      <source>同じ材質のフィルタの厚さを合計しました</source>
      <translation>the thicknesses of filters of one material added up</translation>
    </message>
    <message>
      <source>同じ項目に異なる値が複数あり、その平均を使いました</source>
      <translation>an item given several different values, their mean used</translation>
    </message>
    <message>
      <source>基準点の定義を照射面の累積線量から取りました</source>
      <translation>reference point definition taken from the plane's accumulated dose</translation>
    </message>
    <message>
      <source>基準点の文言を定義のコードとして読みました</source>
      <translation>reference point text read as its code</translation>
    </message>
    <message>
      <source>基準点までの距離を装置の距離から求めました</source>
      <translation>distance to the reference point derived from the device's distances</translation>
    </message>
    <message>
      <source>寝台・マットの透過率 1: 寝台とマットによる減弱は考慮していません。</source>
      <translation>Table transmission 1: the attenuation by the table and the pad is not accounted for.</translation>
    </message>
    <message>
      <source>照射方向がわかり透過率の指定がない照射では、寝台・マットの透過率を、皮膚線量マップの寝台とマットを中心線が通る透過率として、その照射のスペクトルから計算しました（フラグ table_transmission_modelled）。--table-transmission か装置設定の table_transmission があればそれを使います。</source>
      <translation>Where an event's beam direction is known and no table transmission is given, its table transmission is that of its central ray through the skin-dose map's table top and pad, for the event's own spectrum (flag table_transmission_modelled); --table-transmission or a device's table_transmission replaces it.</translation>
    </message>
    <message>
      <source>寝台・マットの透過率を中心線の経路から計算しました</source>
      <translation>table transmission modelled along the central ray</translation>
    </message>
    <message>
      <source>換算できない単位の数値は使いません</source>
      <translation>a number in a unit that cannot be converted is not used</translation>
    </message>
    <message>
      <source>数値でない項目は使いません</source>
      <translation>an item that is not numeric is not used</translation>
    </message>
    <message>
      <source>数値として読めない値は使いません</source>
      <translation>a value that cannot be read as a number is not used</translation>
    </message>
    <message>
      <source>照射野がないため指定の既定の照射野を使いました</source>
      <translation>no field in the report, the given default field used</translation>
    </message>
    <message>
      <source>照射野は面積のみのため正方形としました</source>
      <translation>only the field area given, taken as a square</translation>
    </message>
    <message>
      <source>照射面が与えられていません</source>
      <translation>no acquisition plane given</translation>
    </message>
    <message>
      <source>皮膚面はすべての照射で焦点-皮膚間距離 %1 cm の所にとっています。</source>
      <translation>The skin is taken at a fixed FSD of %1 cm for every event.</translation>
    </message>
    <message>
      <source>皮膚面は基準点にとっています（焦点-皮膚間距離 = 基準点までの距離）。患者の皮膚はそれより線源に近いことも遠いこともあります。</source>
      <translation>The skin is taken at the reference point (FSD = the distance to it); a patient's skin may lie nearer to the source or farther from it.</translation>
    </message>
    <message>
      <source>皮膚面は寝台面 + %1 cm にとっています。ビームが寝台を通って入射する照射で成り立ちます。</source>
      <translation>The skin is taken at the table plane + %1 cm, which holds where the beam enters through the table.</translation>
    </message>
    <message>
      <source>空のテキスト項目があります</source>
      <translation>an empty text item</translation>
    </message>
    <message>
      <source>装置の情報を機器モジュールから取りました</source>
      <translation>device taken from the equipment module</translation>
    </message>
    <message>
      <source>装置設定ファイルの値を使いました</source>
      <translation>values from the device settings used</translation>
    </message>
    <message>
      <source>読み取りで許容した不備: %1</source>
      <translation>tolerated: %1</translation>
    </message>
    <message>
      <source>関係タイプのない項目があります</source>
      <translation>an item without a relationship type</translation>
    </message>
    <message>
      <source>基準点までの距離を基準点の定義の文言から取りました</source>
      <translation>distance to the reference point taken from the text of its definition</translation>
    </message>
    <message>
      <source>基準点までの距離を装置設定ファイルから取りました</source>
      <translation>distance to the reference point from the device settings file</translation>
    </message>
    <message>
      <source>基準点までの距離を照射面の累積線量から取りました</source>
      <translation>distance to the reference point from the plane's accumulated dose data</translation>
    </message>
    <message>
      <source>コリメートされた照射野が DAP / 基準点線量と矛盾します</source>
      <translation>collimated field contradicts DAP / Dose (RP)</translation>
    </message>
    <message>
      <source>照射野を DAP / 基準点線量から求めました</source>
      <translation>field from DAP / Dose (RP)</translation>
    </message>
    <message>
      <source>照射野をシャッター位置から求めました</source>
      <translation>field from the shutter positions</translation>
    </message>
    <message>
      <source>皮膚面の FSD を装置設定ファイルから取りました</source>
      <translation>skin-plane FSD from the device settings file</translation>
    </message>
    <message>
      <source>シャッター位置が DAP / 基準点線量と矛盾し使いません</source>
      <translation>shutter positions contradict DAP / Dose (RP); not used</translation>
    </message>
    <message>
      <source>DAP / 基準点線量で確かめられないシャッター位置は使いません</source>
      <translation>shutter positions that DAP / Dose (RP) cannot check are not used</translation>
    </message>
    <message>
      <source>線源・検出器間距離を最終の距離から取りました</source>
      <translation>source-to-detector distance from the final distance</translation>
    </message>
    <message>
      <source>線源・検出器間距離を装置設定ファイルから取りました</source>
      <translation>source-to-detector distance from the device settings file</translation>
    </message>
    <message>
      <source>UCUM と異なる綴りの単位を同じ単位として読みました</source>
      <translation>a unit in another spelling than UCUM's read as that unit</translation>
    </message>
    <message>
      <source>文字セットを UTF-8 に変換できず、ASCII 以外の文字を置き換えました</source>
      <translation>character set not convertible to UTF-8; characters outside ASCII replaced</translation>
    </message>
    <message>
      <source>文字セットに合わないバイトを置き換えました</source>
      <translation>bytes not of the character set replaced</translation>
    </message>
    <message>
      <source>%1 件の照射のうち %2 件を計算しました</source>
      <translation>%2 of %1 events computed</translation>
    </message>
    <message>
      <source>、照射野を DAP から求めたもの %1 件</source>
      <translation>; field from DAP for %1</translation>
    </message>
    <message>
      <source>、照射野をシャッター位置から求めたもの %1 件</source>
      <translation>; field from shutters for %1</translation>
    </message>
    <message>
      <source>、既定の照射野を使ったもの %1 件</source>
      <translation>; default field for %1</translation>
    </message>
    <message>
      <source>装置設定ファイルの実測 HVL1 から付加アルミを求めました</source>
      <translation>added aluminium found from the measured HVL1 of the device settings file</translation>
    </message>
  </context>
  <context>
    <name>DoseReportWindow</name>
    <message>
      <source>照射</source>
      <translation>Events</translation>
    </message>
    <message>
      <source>皮膚線量マップ</source>
      <translation>Skin dose map</translation>
    </message>
    <message>
      <source>計算した線量レポートがありません</source>
      <translation>No dose report has been computed</translation>
    </message>
    <message>
      <source>全体</source>
      <translation>whole report</translation>
    </message>
    <message>
      <source>線量レポート</source>
      <translation>Dose report</translation>
    </message>
    <message>
      <source>基準点（Dose (RP) の点）</source>
      <translation>Reference point (of Dose (RP))</translation>
    </message>
    <message>
      <source>寝台面 + 支持台の厚さ</source>
      <translation>Table plane + support thickness</translation>
    </message>
    <message>
      <source>固定の焦点-皮膚間距離</source>
      <translation>Fixed focus-skin distance</translation>
    </message>
    <message>
      <source>皮膚面</source>
      <translation>Skin plane</translation>
    </message>
    <message>
      <source>寝台面から皮膚まで (cm)</source>
      <translation>Table plane to skin (cm)</translation>
    </message>
    <message>
      <source>固定の焦点-皮膚間距離 (cm)</source>
      <translation>Fixed focus-skin distance (cm)</translation>
    </message>
    <message>
      <source>ターゲット角度 (度)</source>
      <translation>Target angle (deg)</translation>
    </message>
    <message>
      <source>固有フィルタ (mm Al)</source>
      <translation>Inherent filter (mm Al)</translation>
    </message>
    <message>
      <source>高電圧波形</source>
      <translation>High-voltage waveform</translation>
    </message>
    <message>
      <source>寝台・マットの透過率</source>
      <translation>Table and mattress transmission</translation>
    </message>
    <message>
      <source>空欄: 照射方向から計算</source>
      <translation>empty: modelled from the beam direction</translation>
    </message>
    <message>
      <source>選択した照射を主画面で計算する</source>
      <translation>Calculate the selected event in the main window</translation>
    </message>
    <message>
      <source>CSV で保存...</source>
      <translation>Save as CSV...</translation>
    </message>
    <message>
      <source>線量レポートとして読めません: %1</source>
      <translation>Not readable as a dose report: %1</translation>
    </message>
    <message>
      <source>%1 が数値ではありません</source>
      <translation>%1 is not a number</translation>
    </message>
    <message>
      <source>寝台面から皮膚まで</source>
      <translation>Table plane to skin</translation>
    </message>
    <message>
      <source>ターゲット角度</source>
      <translation>Target angle</translation>
    </message>
    <message>
      <source>固有フィルタ</source>
      <translation>Inherent filter</translation>
    </message>
    <message>
      <source>寝台・マットの透過率は 0 より大きく 1 以下にしてください</source>
      <translation>The table and mattress transmission must be above 0 and at most 1</translation>
    </message>
    <message>
      <source>固定の焦点-皮膚間距離を入力してください</source>
      <translation>Enter the fixed focus-skin distance</translation>
    </message>
    <message>
      <source>%1 件の照射をすべて計算しました</source>
      <translation>All %1 events computed</translation>
    </message>
    <message>
      <source>照射面</source>
      <translation>Plane</translation>
    </message>
    <message>
      <source>照射数</source>
      <translation>Events</translation>
    </message>
    <message>
      <source>計算できた照射</source>
      <translation>Computed</translation>
    </message>
    <message>
      <source>線量レポートを CSV で保存</source>
      <translation>Save the dose report as CSV</translation>
    </message>
    <message>
      <source>この照射は計算できないため主画面に読み込めません</source>
      <translation>This event cannot be computed, so it cannot be loaded into the main window</translation>
    </message>
    <message>
      <source>照射 %1 を主画面で計算しました（照射野 %2 × %3 cm は主画面の %4 × %4 cm として）</source>
      <translation>Event %1 calculated in the main window (its %2 × %3 cm field as the main window's %4 × %4 cm)</translation>
    </message>
    <message>
      <source>照射野 %1 × %2 cm の BSF は %3</source>
      <translation>Field %1 × %2 cm: BSF %3</translation>
    </message>
    <message>
      <source>線量レポートの表の、この照射の照射野 %1 × %2 cm での BSF は %3 です。主画面の結果は最も近い正方形 %4 × %4 cm のものです。</source>
      <translation>The dose-report table gives BSF %3 for this event's field, %1 × %2 cm. The main window's result is that of the nearest square, %4 × %4 cm.</translation>
    </message>
    <message>
      <source>番号</source>
      <translation>No.</translation>
    </message>
    <message>
      <source>日時</source>
      <translation>Date and time</translation>
    </message>
    <message>
      <source>種類</source>
      <translation>Type</translation>
    </message>
    <message>
      <source>管電圧 (kV)</source>
      <translation>Tube voltage (kV)</translation>
    </message>
    <message>
      <source>計算できない理由</source>
      <translation>Why not computed</translation>
    </message>
    <message>
      <source>銅 (mm)</source>
      <translation>Cu (mm)</translation>
    </message>
    <message>
      <source>アルミ (mm)</source>
      <translation>Al (mm)</translation>
    </message>
    <message>
      <source>HVL1 (mm Al)</source>
      <translation>HVL1 (mm Al)</translation>
    </message>
    <message>
      <source>皮膚での照射野 (cm)</source>
      <translation>Field at the skin (cm)</translation>
    </message>
    <message>
      <source>焦点-皮膚間距離 (cm)</source>
      <translation>Focus-skin distance (cm)</translation>
    </message>
    <message>
      <source>BSF</source>
      <translation>BSF</translation>
    </message>
    <message>
      <source>入射皮膚線量 (mGy)</source>
      <translation>Entrance skin dose (mGy)</translation>
    </message>
    <message>
      <source>ファイル</source>
      <translation>File</translation>
    </message>
    <message>
      <source>照射の UID</source>
      <translation>Event UID</translation>
    </message>
    <message>
      <source>皮膚／空気 μen/ρ 比</source>
      <translation>Skin/air μen/ρ ratio</translation>
    </message>
    <message>
      <source>Dose (RP) (mGy)</source>
      <translation>Dose (RP) (mGy)</translation>
    </message>
    <message>
      <source>基準点の距離 d_RP (cm)</source>
      <translation>Reference-point distance d_RP (cm)</translation>
    </message>
    <message>
      <source>プロトコル</source>
      <translation>Protocol</translation>
    </message>
    <message>
      <source>DAP (Gy·cm²)</source>
      <translation>DAP (Gy·cm²)</translation>
    </message>
    <message>
      <source>焦点-受像器間距離 (cm)</source>
      <translation>Source-image distance (cm)</translation>
    </message>
    <message>
      <source>基準点</source>
      <translation>Reference point</translation>
    </message>
    <message>
      <source>入射空気カーマ (mGy)</source>
      <translation>Incident air kerma (mGy)</translation>
    </message>
    <message>
      <source>点線源モデルのBSF</source>
      <translation>Point-source BSF</translation>
    </message>
    <message>
      <source>皮膚線量のBSF</source>
      <translation>BSF of the skin dose</translation>
    </message>
    <message>
      <source>注記</source>
      <translation>Flags</translation>
    </message>
    <message>
      <source>単一</source>
      <translation>single</translation>
    </message>
    <message>
      <source>不明</source>
      <translation>unknown</translation>
    </message>
    <message>
      <source>計算できません: %1</source>
      <translation>Not computed: %1</translation>
    </message>
    <message>
      <source>読み取りの注記（%1 件）</source>
      <translation>Reading notes (%1)</translation>
    </message>
    <message>
      <source>線量レポート %1 件: %2</source>
      <translation>%1 dose reports: %2</translation>
    </message>
    <message>
      <source>%1 件</source>
      <translation>%1 reports</translation>
    </message>
    <message>
      <source>%1 件の照射のうち %2 件は計算できません（「計算できない理由」の列）</source>
      <translation>%2 of %1 events cannot be computed (see "Why not computed")</translation>
    </message>
    <message>
      <source>Dose (RP) の和 (mGy)</source>
      <translation>Sum of Dose (RP) (mGy)</translation>
    </message>
    <message>
      <source>DAP の和 (Gy·cm²)</source>
      <translation>Sum of DAP (Gy·cm²)</translation>
    </message>
    <message>
      <source>入射皮膚線量の和 (mGy)</source>
      <translation>Sum of entrance skin doses (mGy)</translation>
    </message>
    <message>
      <source>装置の Dose (RP) 合計 (mGy)</source>
      <translation>Device total Dose (RP) (mGy)</translation>
    </message>
    <message>
      <source>装置の DAP 合計 (Gy·cm²)</source>
      <translation>Device total DAP (Gy·cm²)</translation>
    </message>
    <message>
      <source>%1 / %2</source>
      <translation>%1 / %2</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>線量レポートの読み取りを取り消しました</source>
      <translation>The reading of the dose reports was cancelled</translation>
    </message>
    <message>
      <source>線量を計算しています（%1 / %2）: %3</source>
      <translation>Computing the doses of report %1 of %2: %3</translation>
    </message>
    <message>
      <source>線量レポートを読み取っています（%1 / %2）: %3</source>
      <translation>Reading dose report %1 of %2: %3</translation>
    </message>
  </context>
  <context>
    <name>Files</name>
    <message>
      <source>ファイルを書き込めません。</source>
      <translation>The file cannot be written.</translation>
    </message>
  </context>
  <context>
    <name>Form1</name>
    <message>
      <source> Ｘ線管ターゲット角度</source>
      <translation> Target angle</translation>
    </message>
    <message>
      <source>度</source>
      <translation>deg</translation>
    </message>
    <message>
      <source> 固有フィルタ (Al当量)</source>
      <translation> Inherent filter (Al eq.)</translation>
    </message>
    <message>
      <source> 付加フィルタ (アルミ)</source>
      <translation> Added filter (Al)</translation>
    </message>
    <message>
      <source> 付加フィルタ（ 銅 ）</source>
      <translation> Added filter (Cu)</translation>
    </message>
    <message>
      <source>　Ｘ線管電圧</source>
      <translation>　Tube voltage</translation>
    </message>
    <message>
      <source>　焦点-受像器間距離</source>
      <translation>　Focus-receptor dist.</translation>
    </message>
    <message>
      <source>　被写体厚</source>
      <translation>　Subject thickness</translation>
    </message>
    <message>
      <source>　焦点-入射表面間距離</source>
      <translation>　Focus-skin distance</translation>
    </message>
    <message>
      <source>微分後方散乱係数法を用いた診断X線の</source>
      <translation>Diagnostic X-ray backscatter factor</translation>
    </message>
    <message>
      <source>後方散乱係数の照射野内分布</source>
      <translation>across the field</translation>
    </message>
    <message>
      <source>（皮膚組織吸収線量に基づく BSF）</source>
      <translation>(BSF for skin absorbed dose)</translation>
    </message>
    <message>
      <source>  高電圧整流方式  </source>
      <translation>  High-voltage waveform  </translation>
    </message>
    <message>
      <source>定電圧・インバータ</source>
      <translation>Constant / inverter</translation>
    </message>
    <message>
      <source>三相12ピーク</source>
      <translation>3φ 12-peak</translation>
    </message>
    <message>
      <source>単相全波</source>
      <translation>1-phase</translation>
    </message>
    <message>
      <source>照射野サイズ（入射面）</source>
      <translation>Field size (entrance)</translation>
    </message>
    <message>
      <source>この条件で計算する</source>
      <translation>Calculate</translation>
    </message>
    <message>
      <source>照射野内 BSF 分布</source>
      <translation>BSF over the field</translation>
    </message>
    <message>
      <source>線束中心におけるBSF</source>
      <translation>BSF at beam centre</translation>
    </message>
    <message>
      <source>   さわるな   </source>
      <translation>   Hands off   </translation>
    </message>
    <message>
      <source>

修正する欄: </source>
      <translation>

Box to correct: </translation>
    </message>
    <message>
      <source>・</source>
      <translation>, </translation>
    </message>
    <message>
      <source>%1 と読みました</source>
      <translation>read as %1</translation>
    </message>
  </context>
  <context>
    <name>Form2</name>
    <message>
      <source>照射野中心の</source>
      <translation>Relative to</translation>
    </message>
    <message>
      <source>BSF を 100 とした</source>
      <translation>the centre BSF</translation>
    </message>
    <message>
      <source>相対値で表示</source>
      <translation>taken as 100</translation>
    </message>
    <message>
      <source>BSF分布上でマウスを動かすと、各点の BSF が下に表示されます</source>
      <translation>Move the mouse over the map: its BSF is shown below</translation>
    </message>
  </context>
  <context>
    <name>Form3</name>
    <message>
      <source>  計算中</source>
      <translation>  Calculating</translation>
    </message>
    <message>
      <source>ただいま計算中</source>
      <translation>Calculating</translation>
    </message>
    <message>
      <source>しばらくお待ちください</source>
      <translation>Please wait a little</translation>
    </message>
    <message>
      <source>残り</source>
      <translation>Left</translation>
    </message>
  </context>
  <context>
    <name>MainActions</name>
    <message>
      <source>BSF と条件をコピー</source>
      <translation>Copy the BSF and its settings</translation>
    </message>
    <message>
      <source>スペクトルと線質...</source>
      <translation>Spectrum and beam quality...</translation>
    </message>
    <message>
      <source>このプログラムについて...</source>
      <translation>About this program...</translation>
    </message>
    <message>
      <source>線束中心におけるBSF %1（%2 kV、ターゲット角度 %3 度、固有フィルタ %4 mm Al、付加フィルタ %5 mm Al + %6 mm Cu、%7、照射野 %8 × %8 cm、焦点-入射表面間距離 %9 cm）</source>
      <translation>BSF at the beam centre %1 (%2 kV, target angle %3 deg, inherent filter %4 mm Al, added filter %5 mm Al + %6 mm Cu, %7, field %8 × %8 cm, focus-skin distance %9 cm)</translation>
    </message>
    <message>
      <source>線量レポートを開く...</source>
      <translation>Open a dose report...</translation>
    </message>
    <message>
      <source>線量レポートを開く</source>
      <translation>Open a dose report</translation>
    </message>
    <message>
      <source>線量レポート (*.dcm *.DCM *.sr *.SR);;すべてのファイル (*)</source>
      <translation>Dose reports (*.dcm *.DCM *.sr *.SR);;All files (*)</translation>
    </message>
  </context>
  <context>
    <name>MapActions</name>
    <message>
      <source>分布図を PNG で保存...</source>
      <translation>Save the map as PNG...</translation>
    </message>
    <message>
      <source>分布図を PNG (2倍) で保存...</source>
      <translation>Save the map as PNG (2x)...</translation>
    </message>
    <message>
      <source>分布を CSV で保存...</source>
      <translation>Save the map as CSV...</translation>
    </message>
    <message>
      <source>印刷...</source>
      <translation>Print...</translation>
    </message>
    <message>
      <source>読み取り値をコピー</source>
      <translation>Copy the read-out</translation>
    </message>
    <message>
      <source>分布図を PNG で保存</source>
      <translation>Save the map as PNG</translation>
    </message>
    <message>
      <source>分布図を PNG (2倍) で保存</source>
      <translation>Save the map as PNG (2x)</translation>
    </message>
    <message>
      <source>PNG 画像 (*.png)</source>
      <translation>PNG images (*.png)</translation>
    </message>
    <message>
      <source>分布を CSV で保存</source>
      <translation>Save the map as CSV</translation>
    </message>
    <message>
      <source>CSV ファイル (*.csv)</source>
      <translation>CSV files (*.csv)</translation>
    </message>
    <message>
      <source>目盛の数値 (mm) を表示</source>
      <translation>Show the tick numbers (mm)</translation>
    </message>
    <message>
      <source>正確な分布 (外周 1 cm まで厳密に計算)</source>
      <translation>Exact distribution (the outer centimetre computed exactly)</translation>
    </message>
    <message>
      <source>分布を注釈付き CSV で保存...</source>
      <translation>Save the map as CSV with header...</translation>
    </message>
    <message>
      <source>分布を注釈付き CSV で保存</source>
      <translation>Save the map as CSV with header</translation>
    </message>
    <message>
      <source>単一エネルギー %1 keV</source>
      <translation>Monoenergetic %1 keV</translation>
    </message>
    <message>
      <source>%1 kV、ターゲット角度 %2 度、固有フィルタ %3 mm Al、付加フィルタ %4 mm Al + %5 mm Cu、%6</source>
      <translation>%1 kV, target angle %2 deg, inherent filter %3 mm Al, added filter %4 mm Al + %5 mm Cu, %6</translation>
    </message>
    <message>
      <source>直径 %1 cm の円</source>
      <translation>circle of %1 cm diameter</translation>
    </message>
    <message>
      <source>照射野 %1、焦点-入射表面間距離 %2 cm、線束中心におけるBSF %3、HVL1 %4 mm Al</source>
      <translation>field %1, focus-skin distance %2 cm, BSF at the beam centre %3, HVL1 %4 mm Al</translation>
    </message>
  </context>
  <context>
    <name>SkinMapTab</name>
    <message>
      <source>線量レポートの値</source>
      <translation>the dose report's</translation>
    </message>
    <message>
      <source>指定値</source>
      <translation>as given</translation>
    </message>
    <message>
      <source>既定の成人</source>
      <translation>the default adult</translation>
    </message>
    <message>
      <source>患者の身長 %1 cm（%2）、体重 %3 kg（%4）</source>
      <translation>Patient height %1 cm (%2), weight %3 kg (%4)</translation>
    </message>
    <message>
      <source>周長 %1 cm（背側正中から左へ）, %2: %3 Gy</source>
      <translation>arc %1 cm (from the posterior midline to the left), %2: %3 Gy</translation>
    </message>
    <message>
      <source>平面（寝台面のシート）</source>
      <translation>Plane (a sheet on the table top)</translation>
    </message>
    <message>
      <source>楕円柱（体幹）</source>
      <translation>Elliptic cylinder (trunk)</translation>
    </message>
    <message>
      <source>患者モデル</source>
      <translation>Patient model</translation>
    </message>
    <message>
      <source>格子の間隔 (mm)</source>
      <translation>Grid (mm)</translation>
    </message>
    <message>
      <source>PNG で保存...</source>
      <translation>Save as PNG...</translation>
    </message>
    <message>
      <source>マップを CSV で保存...</source>
      <translation>Save the map as CSV...</translation>
    </message>
    <message>
      <source>格子の間隔は %1 から %2 mm にしてください</source>
      <translation>The grid must be %1 to %2 mm</translation>
    </message>
    <message>
      <source>この報告の照射は皮膚に届きません（ピーク皮膚線量 0 Gy）</source>
      <translation>No event of this report reaches the skin (peak skin dose 0 Gy)</translation>
    </message>
    <message>
      <source>ピーク皮膚線量 %1 Gy（%2, x %3, y %4, z %5 cm）</source>
      <translation>Peak skin dose %1 Gy (%2, x %3, y %4, z %5 cm)</translation>
    </message>
    <message>
      <source>配置した照射 %1 件、配置できない照射 %2 件</source>
      <translation>%1 events placed, %2 not placed</translation>
    </message>
    <message>
      <source>既定値: %1</source>
      <translation>Default: %1</translation>
    </message>
    <message>
      <source>患者 %1 cm、%2 kg（記載のない値は ICRP Publication 89 の成人）</source>
      <translation>patient %1 cm, %2 kg (the adult of ICRP Publication 89, where not given)</translation>
    </message>
    <message>
      <source>寝台天板は第 1 アイソセンタの %1 cm 下（患者の中心をアイソセンタに置く）</source>
      <translation>table top %1 cm below the first isocentre (the patient&apos;s middle at the isocentre)</translation>
    </message>
    <message>
      <source>第 1 アイソセンタは頭頂から身長の %1 下</source>
      <translation>the first isocentre at %1 of the patient&apos;s height below the top of the head</translation>
    </message>
    <message>
      <source>患者の正中線は第 1 アイソセンタを通る</source>
      <translation>the patient&apos;s midline through the first isocentre</translation>
    </message>
    <message>
      <source>寝台天板 %1 mm Al、マット %2 mm Al（仮定: 1 mm Al は 100 kV で寝台面に一部の規制が許す上限、マットの値は推定。インターベンション用の寝台とマットの公表された測定は見つからなかった。装置ごとに table_al_mm と pad_al_mm を設定してください）</source>
      <translation>table top %1 mm Al and pad %2 mm Al (assumed: 1 mm Al is the most some regulations allow a table surface at 100 kV, the pad&apos;s is a guess; no published measurement of interventional tables or pads was found; set table_al_mm and pad_al_mm per device)</translation>
    </message>
    <message>
      <source>横方向</source>
      <translation>lateral</translation>
    </message>
    <message>
      <source>長手方向</source>
      <translation>longitudinal</translation>
    </message>
    <message>
      <source>高さ</source>
      <translation>height</translation>
    </message>
    <message>
      <source>寝台の軸 %1（DICOM の定義）</source>
      <translation>table axes %1 (DICOM&apos;s definitions)</translation>
    </message>
    <message>
      <source>記載のない寝台位置は動かないものとした</source>
      <translation>table positions not given taken as unmoved</translation>
    </message>
    <message>
      <source>記載のない寝台の頭尾傾斜、水平回転、クレードル傾斜は 0 とした</source>
      <translation>table head tilt, horizontal rotation and cradle tilt not given taken as 0</translation>
    </message>
    <message>
      <source>皮膚線量マップを PNG で保存</source>
      <translation>Save the skin dose map as PNG</translation>
    </message>
    <message>
      <source>PNG 画像 (*.png)</source>
      <translation>PNG images (*.png)</translation>
    </message>
    <message>
      <source>皮膚線量マップを CSV で保存</source>
      <translation>Save the skin dose map as CSV</translation>
    </message>
    <message>
      <source>最初の線量レポート %1 のマップです</source>
      <translation>The map of the first dose report, %1</translation>
    </message>
    <message>
      <source>%1%2</source>
      <translation>%2 %1</translation>
    </message>
    <message>
      <source>背面</source>
      <translation>posterior</translation>
    </message>
    <message>
      <source>前面</source>
      <translation>anterior</translation>
    </message>
    <message>
      <source>左側面</source>
      <translation>left</translation>
    </message>
    <message>
      <source>右側面</source>
      <translation>right</translation>
    </message>
    <message>
      <source>頭部</source>
      <translation>head</translation>
    </message>
    <message>
      <source>胸部</source>
      <translation>chest</translation>
    </message>
    <message>
      <source>腹部</source>
      <translation>abdomen</translation>
    </message>
    <message>
      <source>骨盤部</source>
      <translation>pelvis</translation>
    </message>
    <message>
      <source>下肢</source>
      <translation>legs</translation>
    </message>
    <message>
      <source>Ｃアームの角度がありません</source>
      <translation>no positioner angles</translation>
    </message>
    <message>
      <source>寝台の位置がありません</source>
      <translation>no table position</translation>
    </message>
    <message>
      <source>寝台の傾き・回転の角度が使えません</source>
      <translation>no usable table angles</translation>
    </message>
    <message>
      <source>線源からアイソセンタまでの距離が使えません</source>
      <translation>no distance from the source to the isocentre</translation>
    </message>
    <message>
      <source>使える照射野の大きさがありません</source>
      <translation>no usable field size</translation>
    </message>
    <message>
      <source>Dose (RP) がありません</source>
      <translation>no Dose (RP)</translation>
    </message>
    <message>
      <source>線源から基準点までの距離がありません</source>
      <translation>no distance from the source to the reference point</translation>
    </message>
    <message>
      <source>この線束の BSF または皮膚/空気の比がありません</source>
      <translation>no BSF or skin/air ratio for the beam</translation>
    </message>
    <message>
      <source>線源からアイソセンタまでの距離（Distance Source to Isocenter）がありません</source>
      <translation>no Distance Source to Isocenter</translation>
    </message>
    <message>
      <source>皮膚/空気の比がありません（データフォルダに空気の係数がありません）</source>
      <translation>no skin/air ratio (the data folder has no air coefficients)</translation>
    </message>
    <message>
      <source>Ｘ線スペクトルが得られません</source>
      <translation>no spectrum</translation>
    </message>
  </context>
  <context>
    <name>Messages</name>
    <message>
      <source>  被写体厚が (FID-FSD) より大きくなっています  </source>
      <translation>  The subject thickness is larger than (FID-FSD)  </translation>
    </message>
    <message>
      <source>  入力値が大きすぎます（有限の数値を入力してください）  </source>
      <translation>  A value is too large (enter a finite number)  </translation>
    </message>
    <message>
      <source>  Ｘ線管電圧は 150 kV 以下にしてください  </source>
      <translation>  The tube voltage must be 150 kV or less  </translation>
    </message>
    <message>
      <source>  この条件では皮膚線量が得られません（データファイルを確認してください）  </source>
      <translation>  These settings give no skin dose (check the data files)  </translation>
    </message>
    <message>
      <source>  計算結果が数値になりません（焦点-入射表面間距離を確認してください）  </source>
      <translation>  The result is not a number (check the focus-skin distance)  </translation>
    </message>
    <message>
      <source>  先に「この条件で計算する」を押してください  </source>
      <translation>  Press "Calculate" first  </translation>
    </message>
    <message>
      <source>  照射野の辺は 1 cm から 40 cm にしてください  </source>
      <translation>  The field sides must be from 1 cm to 40 cm  </translation>
    </message>
    <message>
      <source>  単一エネルギーは 1 keV から 150 keV にしてください  </source>
      <translation>  The monoenergetic energy must be from 1 keV to 150 keV  </translation>
    </message>
    <message>
      <source>  空気カーマは 0 以上の有限の数値にしてください  </source>
      <translation>  The air kerma must be a finite number of 0 or more  </translation>
    </message>
    <message>
      <source>  空気カーマが 10⁹ mGy（1 MGy）を超えています：患者の被ばくとしてあり得ない値です  </source>
      <translation>  The air kerma is above 10⁹ mGy (1 MGy), far beyond any exposure of a patient  </translation>
    </message>
    <message>
      <source>  %1が 0.0001 cm（1 µm）未満です：焦点がこれほど表面に近づくことはありません  </source>
      <translation>  %1 is below 0.0001 cm (1 µm), nearer than any focal spot comes to a surface  </translation>
    </message>
    <message>
      <source>  この半価層に合う付加フィルタが見つかりません  </source>
      <translation>  No added filter gives this half-value layer  </translation>
    </message>
    <message>
      <source>  空気の質量エネルギー吸収係数のデータファイルがありません  </source>
      <translation>  The data file of the mass energy-absorption coefficients of air is missing  </translation>
    </message>
    <message>
      <source>  この照射野の BSF 分布は計算できません  </source>
      <translation>  The BSF distribution of this field cannot be computed  </translation>
    </message>
    <message>
      <source>  Ｘ線管ターゲット角度が小さすぎます（0 度より十分大きくしてください）  </source>
      <translation>  The target angle is too small (make it well above 0 degrees)  </translation>
    </message>
    <message>
      <source>  Ｘ線管ターゲット角度は 0 度より大きく 90 度より小さくしてください  </source>
      <translation>  The target angle must be more than 0 and less than 90 degrees  </translation>
    </message>
    <message>
      <source>  %1は 0 cm より大きくしてください  </source>
      <translation>  %1 must be more than 0 cm  </translation>
    </message>
    <message>
      <source>  %1は 0 %2 以上にしてください  </source>
      <translation>  %1 must be 0 %2 or more  </translation>
    </message>
    <message>
      <source>  これらの設定を合わせるとＸ線スペクトルが得られません（%1を確認してください）  </source>
      <translation>  These settings together give no X-ray spectrum (check %1)  </translation>
    </message>
    <message>
      <source>  この条件ではＸ線スペクトルが得られません（%1を確認してください）  </source>
      <translation>  These settings give no X-ray spectrum (check %1)  </translation>
    </message>
  </context>
  <context>
    <name>SpectrumWindow</name>
    <message>
      <source>光子エネルギー (keV)</source>
      <translation>Photon energy (keV)</translation>
    </message>
    <message>
      <source>相対値（最大 = 1）</source>
      <translation>Relative (largest = 1)</translation>
    </message>
    <message>
      <source>計算するとスペクトルが表示されます</source>
      <translation>The spectrum appears after a calculation</translation>
    </message>
    <message>
      <source>スペクトル（光子数）</source>
      <translation>Spectrum (photons)</translation>
    </message>
    <message>
      <source>皮膚線量の重み</source>
      <translation>Skin-dose weight</translation>
    </message>
    <message>
      <source>スペクトルと線質</source>
      <translation>Spectrum and beam quality</translation>
    </message>
    <message>
      <source>データフォルダに %1 がないため、HVL と平均エネルギーは計算できません。</source>
      <translation>The data folder has no %1, so the HVLs and the mean energy cannot be computed.</translation>
    </message>
    <message>
      <source>第1半価層 HVL1</source>
      <translation>First half-value layer HVL1</translation>
    </message>
    <message>
      <source>第2半価層 HVL2</source>
      <translation>Second half-value layer HVL2</translation>
    </message>
    <message>
      <source>平均エネルギー</source>
      <translation>Mean energy</translation>
    </message>
    <message>
      <source>線束中心におけるBSF</source>
      <translation>BSF at the beam centre</translation>
    </message>
    <message>
      <source>実測 HVL1</source>
      <translation>Measured HVL1</translation>
    </message>
    <message>
      <source>付加フィルタを求める</source>
      <translation>Find the added filter</translation>
    </message>
    <message>
      <source>付加フィルタに入れて計算する</source>
      <translation>Put it in the added filter and calculate</translation>
    </message>
    <message>
      <source>スペクトルを CSV で保存...</source>
      <translation>Save the spectrum as CSV...</translation>
    </message>
    <message>
      <source>閉じる</source>
      <translation>Close</translation>
    </message>
    <message>
      <source>まだ計算していません。主画面で「この条件で計算する」を押すと表示されます。</source>
      <translation>Nothing calculated yet. Press "Calculate" in the main window to see the results here.</translation>
    </message>
    <message>
      <source>主画面の入力が最後の計算から変わっています。表示は最後の計算の結果です（「この条件で計算する」で更新）。</source>
      <translation>The main window's inputs have changed since the last calculation. Shown are the results of the last calculation ("Calculate" updates them).</translation>
    </message>
    <message>
      <source>主画面の最後の計算の結果です。</source>
      <translation>The results of the main window's last calculation.</translation>
    </message>
    <message>
      <source>付加フィルタ (アルミ) %1 mm</source>
      <translation>Added filter (Al) %1 mm</translation>
    </message>
    <message>
      <source>付加フィルタ 0〜%1 mm では HVL1 %2 mm Al になりません（この条件の HVL1 は %3〜%4 mm Al）。</source>
      <translation>No added filter from 0 to %1 mm gives an HVL1 of %2 mm Al (with these settings the HVL1 goes from %3 to %4 mm Al).</translation>
    </message>
    <message>
      <source>スペクトルを CSV で保存</source>
      <translation>Save the spectrum as CSV</translation>
    </message>
    <message>
      <source>CSV ファイル (*.csv)</source>
      <translation>CSV files (*.csv)</translation>
    </message>
    <message>
      <source>皮膚／空気の質量エネルギー吸収係数比</source>
      <translation>Skin / air ratio of mu_en/rho</translation>
    </message>
    <message>
      <source>入射空気カーマ（後方散乱なし）</source>
      <translation>Incident air kerma (no backscatter)</translation>
    </message>
    <message>
      <source>入射皮膚線量</source>
      <translation>Entrance skin dose</translation>
    </message>
    <message>
      <source>空気カーマは mGy の数値で入力してください</source>
      <translation>Enter the air kerma as a number in mGy</translation>
    </message>
    <message>
      <source>実測 HVL1 は mm Al の数値で入力してください</source>
      <translation>Enter the measured HVL1 as a number in mm Al</translation>
    </message>
      <message>
      <source>点線源モデルのBSF（発散ビーム）</source>
      <translation>Point-source BSF (divergent beam)</translation>
    </message>
    <message>
      <source>（点線源モデルのBSF %1 を使用）</source>
      <translation>(uses the point-source BSF %1)</translation>
    </message>
    <message>
      <source>（線束中心におけるBSF %1 を使用）</source>
      <translation>(uses the BSF at the beam centre %1)</translation>
    </message>
    <message>
      <source>データフォルダに %1 がないため、点線源モデルのBSFは表示できません。</source>
      <translation>No point-source BSF: the data folder has no %1.</translation>
    </message>
    <message>
      <source>焦点-入射表面間距離 %1 cm が点線源の表の最短距離 %2 cm より短いため、点線源モデルのBSFは表示できません。</source>
      <translation>No point-source BSF: the focus-skin distance %1 cm is below the shortest distance of its table, %2 cm.</translation>
    </message>
    <message>
      <source>点線源モデルのBSFは表示できません（%1）。</source>
      <translation>No point-source BSF (%1).</translation>
    </message>
    <message>
      <source>入力が変わりました。「付加フィルタを求める」で求め直してください。</source>
      <translation>The inputs have changed. Press "Find the added filter" again.</translation>
    </message>
    <message>
      <source>付加フィルタ (アルミ) に %1 mm を入れて計算しました</source>
      <translation>Calculated with %1 mm in the added filter (Al)</translation>
    </message>
    <message>
      <source>（皮膚: ICRP の皮膚（%1）、空気: 乾燥空気（%2））</source>
      <translation>(skin: ICRP skin (%1), air: dry air (%2))</translation>
    </message>
  </context>
  <context>
    <name>Startup</name>
    <message>
      <source>データファイルを読み込めません。

</source>
      <translation>The data files cannot be read.

</translation>
    </message>
    <message>
      <source>

データファイルを探したフォルダ（この順に）:</source>
      <translation>

Folders searched for the data files (in this order):</translation>
    </message>
  </context>
</TS>
